import { registerRowConverter, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import { workloadReferences } from "../../detail/references";
import { list, obj, text } from "../../kindkit/workloadFields";
import { DEFAULT_TIME_ZONE, nextRun, type NextRunInput } from "./schedule";

function nextRunInput(object: Record<string, unknown>): NextRunInput {
  const spec = obj(object.spec);
  const status = obj(object.status);
  return {
    schedule: text(spec.schedule),
    timeZone: text(spec.timeZone) || DEFAULT_TIME_ZONE,
    suspend: spec.suspend === true,
    concurrencyPolicy: text(spec.concurrencyPolicy),
    active: list(status.active).length,
    lastScheduleTime: text(status.lastScheduleTime) || undefined,
  };
}

export const cronJobRow: RowConverter = (base, object, previous) => {
  const input = nextRunInput(object);
  return {
    ...base,
    status: input.suspend ? "Paused" : "Scheduled",
    schedule: input.schedule,
    timeZone: input.timeZone,
    active: input.active,
    lastScheduleTime: input.lastScheduleTime,
    nextRun: nextRun(input, Date.now()),
    suspend: input.suspend,
    // What the Next Run cell recomputes from once the stored time has passed.
    nextRunInput: input,
    references: previous?.references ?? workloadReferences("CronJob", object),
  };
};

export const cronJobStatusColors = statusColors({ Scheduled: "success", Paused: "muted" }, "muted");

registerRowConverter("batch/v1", "CronJob", cronJobRow);
