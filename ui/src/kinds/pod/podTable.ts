import type { ColumnsDef } from "../../table/columns";
import { usageColumn, type KindColumn } from "../../kindkit/cells";
import { kindColumnsDef } from "../../kindkit/kindList";
import { podCells } from "./podCells";

export { podRowState } from "./podCells";
export { podMenus } from "./menus";

export const podCell =
  (key: keyof typeof podCells): KindColumn =>
  () => podCells[key];

// The columns of a page's embedded pod list (Name and Age around the pod
// cells); Jobs' pods go without the usage columns.
export function podChildColumns(options: { usage: boolean } = { usage: true }): ColumnsDef {
  const usage: Record<string, KindColumn> = options.usage ? { cpuUsage: usageColumn("CPU Usage"), memoryUsage: usageColumn("Memory Usage") } : {};
  return kindColumnsDef({
    apiVersion: "v1",
    kind: "Pod",
    namespaced: true,
    columns: {
      ready: podCell("ready"),
      status: podCell("status"),
      ...usage,
      restarts: podCell("restarts"),
      lastRestart: podCell("lastRestart"),
      lastRestartReason: podCell("lastRestartReason"),
      node: podCell("node"),
      ip: podCell("ip"),
    },
  });
}
