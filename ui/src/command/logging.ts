import { writeLog } from "./commands";

// "{function}@{file}:{line}:{column}" of the frame `depth` frames above the caller.
export function callerLocation(stack: string | undefined, depth: number): string {
  const frames = (stack ?? "").split("\n").filter((l) => /:\d+:\d+\)?\s*$/.test(l));
  const frame = frames[depth];
  if (!frame) return "<unknown>";
  // V8: "    at fn (file:1:2)" or "    at file:1:2"; WebKit/Gecko: "fn@file:1:2".
  const v8 = /^\s*at (?:(.+?) \()?(.+?):(\d+):(\d+)\)?\s*$/.exec(frame);
  if (v8) return `${v8[1] ?? "<anonymous>"}@${v8[2]}:${v8[3]}:${v8[4]}`;
  const other = /^(.*?)@(.+?):(\d+):(\d+)\s*$/.exec(frame);
  if (other) return `${other[1] || "<anonymous>"}@${other[2]}:${other[3]}:${other[4]}`;
  return "<unknown>";
}

function write(level: "error" | "info", message: string): void {
  // Frames: callerLocation's caller is write, then logError/logInfo, then their caller.
  const location = callerLocation(new Error().stack, 2);
  try {
    writeLog({ level, message, location }).catch(() => {});
  } catch {
    // No bridge (tests, a plain browser): the line is dropped.
  }
}

export function logError(message: string): void {
  write("error", message);
}

export function logInfo(message: string): void {
  write("info", message);
}
