import { For, Show, type JSX } from "solid-js";
import { StatusCell } from "../components/StatusCell";
import { ObjectLink, type LinkTarget } from "../detail/ObjectLink";
import { Dash } from "../table/Muted";
import { quantityText } from "../metrics/quantity";
import type { StatusColors } from "../components/statusColor";
import { AgeCell } from "../table/AgeCell";
import { NodeUsageCell, PodUsageCell } from "../metrics/UsageCell";
import { followingDisplay, type ColumnDef } from "../table/columns";
import type { Row } from "../watch";

// The cell kinds of the built-in lists, each made for the row field it reads.
// A field the kind's converter does not fill yet shows "-".
export type KindColumn = (key: string) => ColumnDef;

const present = (v: unknown) => v !== undefined && v !== null && v !== "";

export const textColumn =
  (title: string, width?: string): KindColumn =>
  () => ({ title, width, filterable: true });

// The table lines numbers up by itself.
export const numberColumn =
  (title: string, width?: string): KindColumn =>
  () => ({ title, width });

export const statusColumn =
  (colors: StatusColors, width?: string): KindColumn =>
  (key) => ({
    title: "Status",
    width,
    filterable: true,
    display: (row: Row) => <StatusCell status={present(row[key]) ? String(row[key]) : undefined} colors={colors} />,
  });

// CPU or memory usage (the key names which) against the row's requests and
// limits, or for nodes against what they can allocate.
export const usageColumn =
  (title: string, against: "requests" | "capacity" = "requests"): KindColumn =>
  (key) => {
    const resource = key.startsWith("memory") ? "memory" : "cpu";
    const Cell = against === "capacity" ? NodeUsageCell : PodUsageCell;
    // A refresh sorted by usage hands most cells another row: they follow it.
    return { title, width: "10rem", metrics: true, ...followingDisplay((row) => <Cell row={row()} resource={resource} />) };
  };

// A time shown as its age.
export const ageOfColumn =
  (title: string, width?: string): KindColumn =>
  (key) => ({ title, width, display: (row: Row) => <AgeCell timestamp={present(row[key]) ? String(row[key]) : undefined} /> });

// A memory quantity kept in KiB.
export const memoryColumn =
  (title: string, width?: string): KindColumn =>
  (key) => ({ title, width, display: (row: Row) => (typeof row[key] === "number" ? <span>{quantityText("memory", row[key])}</span> : <Dash />) });

// A link to another object named by the row, "-" without one.
export const linkColumn =
  (title: string, target: (row: Row) => LinkTarget | undefined, width?: string): KindColumn =>
  () => ({
    title,
    width,
    filterable: true,
    display: (row: Row) => (
      <Show when={target(row)} fallback={<Dash />}>
        {(to) => <ObjectLink to={to()} />}
      </Show>
    ),
  });

// The object a row names in its fields, when it names one.
export const namedTarget =
  (apiVersion: string, kind: string, nameField: string, namespaceField?: string) =>
  (row: Row): LinkTarget | undefined => {
    const name = row[nameField];
    if (typeof name !== "string" || name === "") return undefined;
    const namespace = namespaceField ? row[namespaceField] : undefined;
    return { context: row.context, apiVersion, kind, name, namespace: typeof namespace === "string" ? namespace : undefined };
  };

// Several lines in one table cell, one under the other, each cut at the
// cell's edge with an ellipsis; hovering shows every line whole (or the
// tooltip given). Without lines, "-". A column of such cells says
// `lines: true`, so that the table gives each row the height of its lines.
export function CellLines<T>(props: { each: readonly T[]; children: (item: T) => JSX.Element; more?: JSX.Element; tooltip?: string }) {
  const shownText = (el: HTMLElement) => [...el.children].map((line) => line.textContent ?? "").join("\n");
  return (
    <Show when={props.each.length > 0} fallback={<Dash />}>
      <span
        class="flex min-w-0 flex-col overflow-hidden whitespace-nowrap"
        data-testid="cell-lines"
        onMouseEnter={(e) => (e.currentTarget.title = props.tooltip ?? shownText(e.currentTarget))}
      >
        <For each={props.each}>{(item) => <span class="block truncate">{props.children(item)}</span>}</For>
        {props.more}
      </span>
    </Show>
  );
}

// A text the converter joined with ", ", one part a line.
export const linesColumn =
  (title: string, width?: string): KindColumn =>
  (key) => ({
    title,
    width,
    filterable: true,
    lines: true,
    display: (row: Row) => {
      const parts = () => (present(row[key]) ? String(row[key]).split(", ") : []);
      return <CellLines each={parts()}>{(part) => part}</CellLines>;
    },
  });
