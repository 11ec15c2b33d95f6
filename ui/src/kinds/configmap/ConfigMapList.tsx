import { kindList } from "../../kindkit/kindList";
import { numberColumn, textColumn } from "../../kindkit/cells";
import "./row";

export default kindList({
  apiVersion: "v1",
  kind: "ConfigMap",
  namespaced: true,
  columns: {
    count: numberColumn("Count"),
    keys: textColumn("Keys"),
  },
});
