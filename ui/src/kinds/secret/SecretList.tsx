import { kindList } from "../kindList";
import { numberColumn, textColumn } from "../cells";
import "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Secret",
  namespaced: true,
  columns: {
    type: textColumn("Type"),
    count: numberColumn("Count"),
    keys: textColumn("Keys"),
  },
});
