import { For } from "solid-js";
import { celTokens, formatCel, type CelTokenColor } from "./celFormat";

const TOKEN_CLASS: Record<CelTokenColor, string> = {
  success: "text-status-success",
  warning: "text-status-warning",
  primary: "text-accent",
  info: "text-status-info",
  muted: "text-muted",
};

// A CEL expression laid out and coloured; every token is a text node.
export function CelExpression(props: { expression: string | undefined }) {
  const tokens = () => celTokens(formatCel(props.expression ?? ""));
  return (
    <pre class="font-mono text-xs break-all whitespace-pre-wrap [font-variant-ligatures:none]" data-testid="cel">
      <For each={tokens()}>{(t) => (t.color ? <span class={TOKEN_CLASS[t.color]}>{t.text}</span> : t.text)}</For>
    </pre>
  );
}
