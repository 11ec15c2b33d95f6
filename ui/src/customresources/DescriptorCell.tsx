import { Match, Switch } from "solid-js";
import { AgeCell } from "../table/AgeCell";
import { Dash } from "../table/Muted";

function yesNo(value: unknown): string {
  if (value === true || value === "true") return "Yes";
  if (value === false || value === "false") return "No";
  return String(value);
}

// One printer column's cell. A column whose evaluation failed (null) stays
// empty; an absent value shows "-". Values are text, never markup.
export function DescriptorCell(props: { type: string; value: unknown }) {
  return (
    <Switch fallback={<span class="truncate">{String(props.value)}</span>}>
      <Match when={props.value === null}>{null}</Match>
      <Match when={props.value === undefined || props.value === ""}>
        <Dash />
      </Match>
      <Match when={props.type === "boolean"}>{yesNo(props.value)}</Match>
      <Match when={props.type === "date"}>
        <AgeCell timestamp={String(props.value)} />
      </Match>
    </Switch>
  );
}
