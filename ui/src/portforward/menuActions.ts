import { singleRowActions } from "../menus/rowActions";
import { portForwardEntry } from "./portForwardDialog";

export const portForwardActions = singleRowActions((ref) => [portForwardEntry(ref)]);
