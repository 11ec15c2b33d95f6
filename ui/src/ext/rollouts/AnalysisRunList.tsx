import { genericMenus } from "../../actions/menus";
import { numberColumn, statusColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { analysisPhaseColors } from "./rollout.fns";
import { ROLLOUTS_API } from "./rollout.row";

export default kindList({
  apiVersion: ROLLOUTS_API,
  kind: "AnalysisRun",
  namespaced: true,
  menuActions: genericMenus,
  columns: {
    status: (key) => ({ ...statusColumn(analysisPhaseColors, "8rem")(key), title: "Phase" }),
    metricsCount: numberColumn("Metrics", "5rem"),
    successCount: numberColumn("Successful", "6rem"),
    failureCount: numberColumn("Failed", "5rem"),
    inconclusiveCount: numberColumn("Inconclusive", "6rem"),
  },
});
