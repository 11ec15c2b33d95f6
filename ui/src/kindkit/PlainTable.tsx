import { For, type JSX } from "solid-js";

export const cellClass = "py-1 pr-3 align-top";

// A small table of a page: a header line of titles, then the rows given; its
// columns share the width equally, so that tables one above another line up.
export function PlainTable(props: { titles: string[]; children: JSX.Element }) {
  return (
    <table class="w-full table-fixed text-left text-sm">
      <thead class="text-xs text-muted">
        <tr>
          <For each={props.titles}>{(t) => <th class="py-1 pr-3 font-normal">{t}</th>}</For>
        </tr>
      </thead>
      <tbody>{props.children}</tbody>
    </table>
  );
}
