// Records of the log viewer: what a stream sends and what the list holds.

import { LEVELS, type LogLevel, type LogLine, type LogRetry, type LogEnd, type LogStreamEvent } from "../command/wire";
export { LEVELS };
export type { LogLevel, LogLine, LogRetry, LogEnd, LogStreamEvent };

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
