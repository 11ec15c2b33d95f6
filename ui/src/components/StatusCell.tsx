import { Show } from "solid-js";
import { STATUS_TEXT, type StatusColors } from "./statusColor";

// A table cell's status word in its kind's colour; "-" when there is none.
export function StatusCell(props: { status: string | undefined; colors: StatusColors }) {
  return (
    <Show when={props.status} fallback={<span class="text-status-muted">-</span>}>
      {(status) => (
        <span class={`truncate font-medium ${STATUS_TEXT[props.colors(status())]}`} data-status-color={props.colors(status())}>
          {status()}
        </span>
      )}
    </Show>
  );
}
