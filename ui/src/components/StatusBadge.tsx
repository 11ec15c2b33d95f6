import { STATUS_BADGE, type StatusColors } from "./statusColor";

// A status word as a small pill, for page headers and cards.
export function StatusBadge(props: { status: string; colors: StatusColors }) {
  const color = () => props.colors(props.status);
  return (
    <span class={`inline-flex items-center whitespace-nowrap rounded px-1.5 py-0.5 text-xs font-medium ${STATUS_BADGE[color()]}`} data-status-color={color()}>
      {props.status}
    </span>
  );
}
