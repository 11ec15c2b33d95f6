import { templateView } from "./templateView";

export default templateView("ClusterAnalysisTemplate");
