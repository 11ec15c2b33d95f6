import { Show } from "solid-js";
import { TabLink } from "../components/TabLink";
import { objectLink } from "../routes/tabPath";
import { formatAge } from "../table/age";
import { AgeCell } from "../table/AgeCell";
import type { ColumnDef, ColumnsDef } from "../table/columns";
import { contextColumn, namespaceColumn } from "../table/sharedColumns";
import type { Row } from "../watch";

const isWarning = (row: Row) => row.type === "Warning";
const warnClass = (row: Row) => (isWarning(row) ? "text-warn font-medium" : "");

// "x5 over 2m" for an event seen over more than a second, else its count.
function intervalText(count: number, intervalSeconds: number): string {
  return intervalSeconds > 1 ? `x${count} over ${formatAge(intervalSeconds * 1000)}` : String(count);
}

const objectColumn: ColumnDef = {
  title: "Object",
  width: "18.75em",
  filterable: true,
  // An event about nothing in particular has nowhere to link to.
  display: (row) => (
    <Show when={row.regardingKind && row.regardingName && row.regardingApiVersion} fallback={<span class="truncate">{String(row.regarding)}</span>}>
      <TabLink
        path={`/${objectLink(row.context, String(row.regardingApiVersion), String(row.regardingKind), String(row.regardingNamespace), String(row.regardingName))}`}
        class="truncate text-accent hover:underline"
      >
        {String(row.regarding)}
      </TabLink>
    </Show>
  ),
};

// Cluster text, always set as text.
const warnText = (key: string) => (row: Row) => (
  <span class={`truncate ${warnClass(row)}`} data-warning={isWarning(row) ? "" : undefined}>
    {String(row[key] ?? "")}
  </span>
);

// The note wraps within its column; the row takes its height.
const messageCell = (row: Row) => <span class="whitespace-normal break-words">{String(row.message)}</span>;

// The columns of every event table; the event list adds Context and Namespace in front.
export const EVENT_COLUMNS: ColumnsDef = {
  involvedObject: objectColumn,
  reason: { title: "Reason", width: "8.75em", filterable: true, display: warnText("reason") },
  message: { title: "Message", width: "25em", filterable: true, lines: true, display: messageCell },
  type: { title: "Type", width: "5rem", filterable: true, display: warnText("type") },
  count: { title: "Interval", width: "7.5rem", display: (row) => <span>{intervalText(Number(row.count), Number(row.intervalSeconds))}</span> },
  lastSeen: { title: "Last Seen", width: "7rem", defaultSort: "desc", display: (row) => <AgeCell timestamp={String(row.lastSeen) || undefined} /> },
};

export const EVENT_LIST_COLUMNS: ColumnsDef = { context: contextColumn, namespace: namespaceColumn, ...EVENT_COLUMNS };
