import { CronExpressionParser } from "cron-parser";
import cronstrue from "cronstrue";
import { DateTime } from "luxon";

export const DEFAULT_TIME_ZONE = "UTC";

// The macros a CronJob may use that the parser does not know by themselves.
const MACROS: Record<string, string> = { "@midnight": "@daily" };

export interface NextRunInput {
  schedule: string;
  timeZone: string;
  suspend: boolean;
  concurrencyPolicy: string;
  active: number;
  lastScheduleTime: string | undefined;
}

// The next firing as ISO 8601 in the CronJob's zone; undefined when none will come.
// It counts from the later of the last schedule and now: a schedule missed while
// the controller was down would otherwise show as a run in the past.
export function nextRun(input: NextRunInput, now: number): string | undefined {
  const schedule = input.schedule.trim();
  if (!schedule || input.suspend) return undefined;
  if (input.concurrencyPolicy === "Forbid" && input.active > 0) return undefined;
  const last = input.lastScheduleTime ? Date.parse(input.lastScheduleTime) : NaN;
  const from = Number.isNaN(last) ? now : Math.max(last, now);
  try {
    const expression = CronExpressionParser.parse(MACROS[schedule] ?? schedule, { currentDate: new Date(from), tz: input.timeZone });
    const next = expression.next().toDate();
    return DateTime.fromJSDate(next, { zone: input.timeZone }).toISO() ?? undefined;
  } catch {
    return undefined;
  }
}

// The schedule in words; the cron text itself when it has none.
export function scheduleInWords(schedule: string): string {
  try {
    return cronstrue.toString(MACROS[schedule.trim()] ?? schedule.trim());
  } catch {
    return schedule;
  }
}
