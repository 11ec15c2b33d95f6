import { workloadView } from "../workload/WorkloadView";
import "./row";

export default workloadView({ kind: "DaemonSet", revisions: true, strategy: "updateStrategy", conditions: false });
