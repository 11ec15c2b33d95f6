import { convertRow } from "../watch/converters";
import type { Row, WatchedObject } from "../watch/types";

// A page's object read through its kind's row converter, for fields the list also shows.
export const convertRowOf = (object: WatchedObject): Row => convertRow(object, undefined);
