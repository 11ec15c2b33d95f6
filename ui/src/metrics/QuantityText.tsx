import { formatQuantity, type Resource } from "./quantity";

// A formatted quantity with its unit drawn smaller and muted.
export function Quantity(props: { resource: Resource; amount: number; class?: string }) {
  const formatted = () => formatQuantity(props.resource, props.amount);
  return (
    <span class={`tabular-nums ${props.class ?? ""}`}>
      {formatted().value}
      {formatted().unit && <span class="ml-px text-[0.85em] text-muted">{formatted().unit}</span>}
    </span>
  );
}
