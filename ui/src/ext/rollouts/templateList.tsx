import { genericMenus } from "../../actions/menus";
import { numberColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { ROLLOUTS_API } from "./rollout.row";

// The lists of analysis templates, namespaced or cluster-wide.
export const templateList = (kind: "AnalysisTemplate" | "ClusterAnalysisTemplate") =>
  kindList({
    apiVersion: ROLLOUTS_API,
    kind,
    namespaced: kind === "AnalysisTemplate",
    menuActions: genericMenus,
    columns: { metricsCount: numberColumn("Metrics", "5rem"), argsCount: numberColumn("Args", "5rem") },
  });
