import { lazy } from "solid-js";
import { registerView } from "./views";
import ServiceAccountList from "../kinds/serviceaccount/ServiceAccountList";

// Views fetched the first time their route is shown.
registerView("DesignSystem", lazy(() => import("../views/DesignSystem")));
// Lists that ship in the entry script.
registerView("ServiceAccountList", ServiceAccountList);
