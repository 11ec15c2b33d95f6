import { registerRowConverter, type Row, type RowConverter } from "../../watch";
import { podSpecReferences } from "../../detail/references";
import { podSpecResources } from "../../metrics/podResources";
import { list, obj, podStatus, text } from "./status";

export { podStatus, podStatusColors } from "./status";

// The latest restart among the statuses, and why that container ended.
function lastRestartOf(statuses: Record<string, unknown>[]): { lastRestart?: string; lastRestartReason?: string } {
  let latest: Record<string, unknown> | undefined;
  let latestAt = -Infinity;
  for (const s of statuses) {
    const terminated = obj(obj(obj(s).lastState).terminated);
    const at = Date.parse(text(terminated.finishedAt));
    if (!Number.isNaN(at) && at > latestAt) {
      latestAt = at;
      latest = terminated;
    }
  }
  if (!latest) return {};
  const reason = text(latest.reason);
  const signal = latest.signal;
  const exitCode = latest.exitCode;
  let why = reason;
  if (signal !== undefined && signal !== null && signal !== 0) why = `${reason} (${String(signal)})`;
  else if (typeof exitCode === "number" && exitCode !== 0) why = `${reason} (${exitCode})`;
  return { lastRestart: text(latest.finishedAt), lastRestartReason: why };
}

const names = (containers: unknown) => list(containers).map((c) => text(c.name));

export const podRow: RowConverter = (base, object, previous) => {
  const spec = obj(object.spec);
  const status = obj(object.status);
  const inits = list(status.initContainerStatuses);
  const regular = list(status.containerStatuses);
  const restarts = [...inits, ...regular].reduce((n, s) => n + (typeof s.restartCount === "number" ? s.restartCount : 0), 0);
  const row: Row = {
    ...base,
    status: podStatus(object),
    ready: regular.filter((s) => s.ready === true).length,
    containersCount: list(spec.containers).length,
    restarts,
    ...lastRestartOf([...inits, ...regular]),
    containerNames: (previous?.containerNames as string[] | undefined) ?? names(spec.containers),
    initContainerNames: (previous?.initContainerNames as string[] | undefined) ?? names(spec.initContainers),
    node: text(spec.nodeName),
    ip: text(status.podIP),
    ...podSpecResources(spec),
    references: previous?.references ?? podSpecReferences(spec, base.context, base.namespace),
  };
  return row;
};

registerRowConverter("v1", "Pod", podRow);
