import { kindList } from "../../kindkit/kindList";
import { serviceMenus } from "./menus";
import { statusColumn, textColumn } from "../../kindkit/cells";
import { serviceStatusColors } from "./row";

export default kindList({
  apiVersion: "v1",
  kind: "Service",
  namespaced: true,
  menuActions: serviceMenus,
  columns: {
    status: statusColumn(serviceStatusColors),
    type: textColumn("Type"),
    clusterIP: textColumn("Cluster IP"),
    externalIP: textColumn("External IP"),
    ports: textColumn("Ports"),
    appSelector: textColumn("Selector"),
  },
});
