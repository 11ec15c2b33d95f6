import { templateList } from "./templateList";

export default templateList("AnalysisTemplate");
