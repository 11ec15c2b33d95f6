import { invoke } from "./invoke";

type LogLevel = "error" | "warn" | "info" | "debug" | "trace";

// Writes a record through the shell's logging facility, into the application's log.
export function log(level: LogLevel, message: string): Promise<void> {
  return invoke<void>("plugin:log|log", { level, message, location: location.pathname });
}
