import { registerLazyViews } from "../../tabs/views";
import { registerKedaRows } from "./row";

// KEDA scaled objects: their rows, lists and pages.
export function registerKeda(): void {
  registerKedaRows();
  registerLazyViews(() => import("./lists"), ["ScaledObjectList"]);
  registerLazyViews(() => import("./pages"), ["ScaledObjectView"]);
}
