import { CompareSelected, DeleteAll, Restart, RestartAll, Scale, Separator, ViewLogs } from "../../actions/entries";
import { desiredReplicas, objectEntries } from "../../actions/menus";
import { numberColumn, textColumn, usageColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { desiredCountColumn } from "../../kinds/workload/cells";
import { scaledRowState } from "../../kinds/workload/rowStates";
import { portForwardEntry } from "../../portforward/portForwardDialog";
import { promoteEntries } from "./promote";
import { Dash } from "../../table/Muted";
import type { MenuActions } from "../../kindkit/ResourceList";
import type { Row } from "../../watch";
import { RolloutStatusCell } from "./cells";
import { ROLLOUTS_API } from "./rollout.row";

const num = (v: unknown) => (typeof v === "number" ? v : 0);

const rolloutMenus: MenuActions = {
  single: (ref, row) => [
    ...promoteEntries(ref, row.isPaused === true),
    ViewLogs(ref),
    Scale({ ref, currentReplicas: desiredReplicas(ref, row) }),
    Restart(ref),
    portForwardEntry(ref),
    Separator(),
    ...objectEntries(ref),
  ],
  multiple: (refs) => [CompareSelected(refs), RestartAll(refs), DeleteAll(refs)],
};

export default kindList({
  apiVersion: ROLLOUTS_API,
  kind: "Rollout",
  namespaced: true,
  menuActions: rolloutMenus,
  rowState: scaledRowState,
  columns: {
    strategy: textColumn("Strategy", "7rem"),
    status: () => ({ title: "Status", width: "7rem", filterable: true, display: (row: Row) => <RolloutStatusCell row={row} /> }),
    step: () => ({
      title: "Step",
      width: "4rem",
      display: (row: Row) => (row.strategy === "Canary" ? `${num(row.currentStepIndex)}/${num(row.totalSteps)}` : <Dash />),
    }),
    weight: () => ({ title: "Set Weight", width: "6rem", display: (row: Row) => (typeof row.weight === "number" ? `${row.weight}%` : "") }),
    ready: () => ({ title: "Ready", width: "5rem", display: (row: Row) => `${num(row.ready)}/${num(row.replicas)}` }),
    desired: numberColumn("Desired", "5rem"),
    updated: desiredCountColumn("Updated"),
    available: desiredCountColumn("Available"),
    cpuUsage: usageColumn("CPU Usage"),
    memoryUsage: usageColumn("Memory Usage"),
  },
});
