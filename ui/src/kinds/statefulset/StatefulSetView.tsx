import { workloadView } from "../workload/WorkloadView";
import "./row";

export default workloadView({ kind: "StatefulSet", revisions: true, conditions: false });
