import { registerRowConverter, type LabelSelector, type RowConverter } from "../../watch";
import { statusColors } from "../../components/statusColor";
import type { Condition } from "../../detail/conditions";

interface PdbSpec {
  minAvailable?: number | string;
  maxUnavailable?: number | string;
  selector?: LabelSelector | null;
}
interface PdbStatus {
  currentHealthy?: number;
  expectedPods?: number;
  disruptionsAllowed?: number;
  conditions?: Condition[];
}

function podDisruptionBudgetStatus(status: PdbStatus | undefined): string {
  const c = status?.conditions?.find((x) => x?.type === "DisruptionAllowed");
  if (!c) return "Unknown";
  return c.status === "False" ? c.reason || c.type : c.type;
}

// "Min Available: 1" or "Max Unavailable: 25%", whichever the budget sets.
function podDisruptionBudgetPolicy(spec: PdbSpec | undefined): string {
  if (spec?.minAvailable !== undefined) return `Min Available: ${spec.minAvailable}`;
  if (spec?.maxUnavailable !== undefined) return `Max Unavailable: ${spec.maxUnavailable}`;
  return "";
}

const asText = (v: number | string | undefined) => (v === undefined ? "" : String(v));

export const podDisruptionBudgetRow: RowConverter = (base, object) => {
  const spec = object.spec as PdbSpec | undefined;
  const status = object.status as PdbStatus | undefined;
  return {
    ...base,
    status: podDisruptionBudgetStatus(status),
    policy: podDisruptionBudgetPolicy(spec),
    currentHealthy: status?.currentHealthy,
    expectedPods: status?.expectedPods,
    disruptionsAllowed: status?.disruptionsAllowed,
    minAvailable: asText(spec?.minAvailable),
    maxUnavailable: asText(spec?.maxUnavailable),
    selector: spec?.selector ? JSON.stringify(spec.selector) : "",
    selectorRaw: spec?.selector ?? undefined,
  };
};

export const podDisruptionBudgetStatusColors = statusColors({ DisruptionAllowed: "success", Unknown: "muted" }, "error");

registerRowConverter("policy/v1", "PodDisruptionBudget", podDisruptionBudgetRow);
