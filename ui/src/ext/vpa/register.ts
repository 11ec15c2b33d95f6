import { registerLazyViews } from "../../tabs/views";
import { registerVpaRows } from "./row";

// Vertical pod autoscalers: their rows, lists and pages.
export function registerVpa(): void {
  registerVpaRows();
  registerLazyViews(() => import("./lists"), ["VerticalPodAutoscalerList"]);
  registerLazyViews(() => import("./pages"), ["VerticalPodAutoscalerView"]);
}
