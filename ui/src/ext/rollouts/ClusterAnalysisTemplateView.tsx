import "./rollout.row";
import { templateView } from "./templateView";

export default templateView("ClusterAnalysisTemplate");
