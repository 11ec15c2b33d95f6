import { writeLog } from "../command/commands";

type LogLevel = "error" | "warn" | "info" | "debug" | "trace";

// Writes a record through the shell's logging facility, into the application's log.
export function log(level: LogLevel, message: string): Promise<void> {
  return writeLog({ level, message, location: location.pathname });
}
