import { createEffect, on, onCleanup, Show, type Accessor, type JSX } from "solid-js";
import type { Row } from "../watch/types";
import { cellText } from "./cellText";
import { fieldOf, isEmptyValue, type VisibleColumn } from "./columns";
import { cellFlasher } from "./flash";
import { Dash } from "./Muted";
import { rowKey } from "./selection";

// A cell without its own display: the value as text, numbers to the right.
function DefaultCell(props: { value: unknown }) {
  return (
    <Show when={!isEmptyValue(props.value)} fallback={<Dash />}>
      {cellText(props.value)}
    </Show>
  );
}

// What a cell of the row in a slot shows: its column's own display drawn anew
// for each row the slot takes unless it follows the slot's row, a plain value
// updated in place.
export function cellContent(column: VisibleColumn, row: Accessor<Row>): JSX.Element {
  const { display, follow } = column.def;
  if (follow) return follow(row);
  if (display)
    return (
      <Show when={row()} keyed>
        {(r) => display(r)}
      </Show>
    );
  return <DefaultCell value={fieldOf(row(), column.key)} />;
}

// A cell that flashes when its value changes after it was first drawn.
export function FlashingCell(props: { column: VisibleColumn; width: string; row: Accessor<Row>; children: JSX.Element; class: string }) {
  let el!: HTMLDivElement;
  const quiet = props.column.def.immutable || props.column.def.metrics;
  if (!quiet) {
    const flasher = cellFlasher();
    // Keyed by the row: another row drawn in this place (a re-sort, a scroll) is
    // no change, and a flash still running for the row before stops.
    const drawn = () => [rowKey(props.row()), JSON.stringify(fieldOf(props.row(), props.column.key) ?? null)] as const;
    createEffect(
      on(drawn, (now, before) => {
        if (!before) return;
        if (before[0] !== now[0]) flasher.stop(el);
        else if (before[1] !== now[1]) flasher.flash(el);
      }),
    );
    onCleanup(() => flasher.forget(el));
  }
  return (
    <div ref={el} role="cell" data-column={props.column.key} class={props.class} style={{ width: props.width }}>
      {props.children}
    </div>
  );
}
