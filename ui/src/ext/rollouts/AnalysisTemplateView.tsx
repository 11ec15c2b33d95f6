import { templateView } from "./templateView";

export default templateView("AnalysisTemplate");
