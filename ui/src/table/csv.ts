import { errorText } from "../command/errors";
import { notify } from "../command/notify";
import type { Row } from "../watch/types";
import { fieldOf, isEmptyValue, type VisibleColumn } from "./columns";
import { cellText } from "./cellText";

const quote = (value: string) => `"${value.replace(/"/g, '""')}"`;

// The text of a cell as copied: empty for "-", the creation time as an ISO 8601 date.
function copiedCell(column: VisibleColumn, row: Row): string {
  const value = fieldOf(row, column.key);
  if (isEmptyValue(value)) return "";
  if (column.key === "creationTimestamp") {
    const time = new Date(String(value));
    return Number.isNaN(time.getTime()) ? String(value) : time.toISOString();
  }
  return cellText(value);
}

// A header line with the column titles, then one line per row; every value quoted.
export function rowsToCsv(columns: VisibleColumn[], rows: Row[]): string {
  const lines = [columns.map((c) => quote(c.def.title)).join(",")];
  for (const row of rows) lines.push(columns.map((c) => quote(copiedCell(c, row))).join(","));
  return lines.join("\n");
}

export const copiedNotice = (n: number) => (n === 1 ? "1 row copied to clipboard" : `${n} rows copied to clipboard`);

// Puts the rows on the clipboard as CSV and tells how it went.
export function copyRowsAsCsv(columns: VisibleColumn[], rows: Row[]): void {
  if (rows.length === 0) return;
  navigator.clipboard.writeText(rowsToCsv(columns, rows)).then(
    () => notify.success(copiedNotice(rows.length)),
    (e) => notify.error("Copy failed", errorText(e)),
  );
}
