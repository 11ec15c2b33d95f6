import { lazy } from "solid-js";
import { registerView } from "../../tabs/views";
import { registerRolloutsRows } from "./rollout.row";
import RolloutList from "./RolloutList";

// Argo Rollouts: rollouts, analysis runs and analysis templates: their rows,
// lists and pages (the rollouts' list ships in the entry script).
export function registerRollouts(): void {
  registerRolloutsRows();
  registerView("RolloutList", RolloutList);
  registerView("AnalysisRunList", lazy(() => import("./AnalysisRunList")));
  registerView("AnalysisTemplateList", lazy(() => import("./AnalysisTemplateList")));
  registerView("ClusterAnalysisTemplateList", lazy(() => import("./ClusterAnalysisTemplateList")));
  registerView("RolloutView", lazy(() => import("./RolloutView")));
  registerView("AnalysisRunView", lazy(() => import("./AnalysisRunView")));
  registerView("AnalysisTemplateView", lazy(() => import("./AnalysisTemplateView")));
  registerView("ClusterAnalysisTemplateView", lazy(() => import("./ClusterAnalysisTemplateView")));
}
