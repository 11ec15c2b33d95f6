import { workloadView } from "../workload/WorkloadView";
import "./row";

export default workloadView({ kind: "ReplicaSet", revisions: false, conditions: false });
