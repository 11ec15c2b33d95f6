import type { Processor } from "./filter";
import { formatStamp, type TimestampFormat } from "./format";
import type { LogEntry } from "./types";

export type ExportFormat = "text" | "json" | "csv";
export const EXPORT_EXTENSIONS: Record<ExportFormat, string> = { text: "txt", json: "json", csv: "csv" };

export interface ExportRow {
  timestamp: string;
  pod: string;
  container: string;
  level: string;
  text: string;
}

export const SAMPLE_ROWS: ExportRow[] = [
  { timestamp: "2026-01-02T03:04:05.000Z", pod: "api-7d9f8-xk2p", container: "api", level: "INFO", text: "Starting server on port 8080" },
  { timestamp: "2026-01-02T03:04:06.000Z", pod: "api-7d9f8-xk2p", container: "api", level: "ERROR", text: "Failed to connect to database" },
];

export function exportRows(entries: LogEntry[]): ExportRow[] {
  const out: ExportRow[] = [];
  for (const e of entries)
    if (e.kind === "log") out.push({ timestamp: e.timestamp, pod: e.pod, container: e.container, level: e.level, text: e.bodyPlain });
  return out;
}

function message(row: ExportRow, processor: Processor): string {
  return processor === "structured" ? row.text.replace(/^\[[^\]]*\] ?/, "") : row.text;
}

const quote = (field: string) => `"${field.replace(/"/g, '""')}"`;

export function exportText(rows: ExportRow[], format: ExportFormat, processor: Processor, stamps: TimestampFormat): string {
  const structured = processor === "structured";
  switch (format) {
    case "text":
      return rows.map((r) => (stamps === "off" ? r.text : `${formatStamp(r.timestamp, stamps)} ${r.text}`)).join("\n");
    case "json":
      return JSON.stringify(
        rows.map((r) => ({
          timestamp: r.timestamp,
          pod: r.pod,
          container: r.container,
          ...(structured ? { level: r.level } : {}),
          message: message(r, processor),
        })),
        null,
        2,
      );
    case "csv": {
      const header = ["Timestamp", "Pod", "Container", ...(structured ? ["Level"] : []), "Log"];
      const lines = rows.map((r) =>
        [formatStamp(r.timestamp, stamps), r.pod, r.container, ...(structured ? [r.level] : []), message(r, processor)]
          .map(quote)
          .join(","),
      );
      return [header.map(quote).join(","), ...lines].join("\n");
    }
  }
}

export function exportFileName(name: string | undefined, format: ExportFormat): string {
  return `${name || "tessaryn"}-logs.${EXPORT_EXTENSIONS[format]}`;
}
