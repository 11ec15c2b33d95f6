import { markTime } from "./format";

// A separator row: a rule through the stamp column, its time, a flag across
// the name columns and a rule to the end.
export function LogMark(props: { timestamp: string; stampCh: number; namesCh: number }) {
  return (
    <div class="log-mark">
      <span class="log-rule" style={{ width: `${props.stampCh}ch` }} />
      <span class="log-mark-time">{markTime(props.timestamp)}</span>
      <span class="log-flag" style={{ "min-width": `${props.namesCh}ch` }}>
        ⚑
      </span>
      <span class="log-rule log-rule-end" />
    </div>
  );
}
