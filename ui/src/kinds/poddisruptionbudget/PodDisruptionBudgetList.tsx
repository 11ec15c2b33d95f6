import { kindList } from "../../kindkit/kindList";
import { numberColumn, statusColumn, textColumn } from "../../kindkit/cells";
import { podDisruptionBudgetStatusColors } from "./row";

export default kindList({
  apiVersion: "policy/v1",
  kind: "PodDisruptionBudget",
  namespaced: true,
  columns: {
    status: statusColumn(podDisruptionBudgetStatusColors),
    policy: textColumn("Policy"),
    currentHealthy: numberColumn("Healthy Pods"),
    disruptionsAllowed: numberColumn("Allowed Disruptions"),
    selector: textColumn("Pod Selector"),
  },
});
