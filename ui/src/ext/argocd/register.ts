import { registerLazyViews } from "../../tabs/views";
import { registerArgoCdRows } from "./rows";

// Argo CD applications: their rows, lists and pages.
export function registerArgoCd(): void {
  registerArgoCdRows();
  registerLazyViews(() => import("./lists"), ["ApplicationList"]);
  registerLazyViews(() => import("./pages"), ["ApplicationView"]);
}
