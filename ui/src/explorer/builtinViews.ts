import { lazy } from "solid-js";
import { registerView } from "./views";

// Views fetched the first time their route is shown.
registerView("DesignSystem", lazy(() => import("../views/DesignSystem")));
