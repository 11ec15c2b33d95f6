import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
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
