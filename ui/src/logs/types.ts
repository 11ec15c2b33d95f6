// Records of the log viewer: what a stream sends and what the list holds.

export const LEVELS = ["TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "UNRECOGNIZED"] as const;
export type LogLevel = (typeof LEVELS)[number];

export interface LogLine {
  pod: string;
  container: string;
  timestamp: string;
  raw: string;
  level: LogLevel;
  body: string;
  bodyPlain: string;
}

export interface LogRetry {
  pod: string;
  container: string;
  attempt: number;
  delayMs: number;
  message: string;
}

export interface LogEnd {
  pod: string;
  container: string;
  timestamp: string;
  message: string;
}

export type LogStreamEvent =
  | { event: "initial" | "logs"; data: LogLine[] }
  | { event: "retrying"; data: LogRetry }
  | { event: "error"; data: LogLine }
  | { event: "ended"; data: LogEnd };

// A log entry knows the context and namespace of its stream, for its pod link.
export type LogEntry =
  | ({ kind: "log"; context?: string; namespace?: string } & LogLine)
  | ({ kind: "notice" } & LogEnd)
  | { kind: "mark"; timestamp: string };

export interface StreamTarget {
  context: string;
  namespace: string;
  pod: string;
  container: string;
}

export function targetKey(t: StreamTarget): string {
  return [t.context, t.namespace ?? "", t.pod, t.container].join("\0");
}
