import { workloadView } from "../workload/WorkloadView";
import "./row";

export default workloadView({ kind: "Deployment", revisions: true, strategy: "strategy", conditions: true });
