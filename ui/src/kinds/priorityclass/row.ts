import { registerRowConverter, type RowConverter } from "../../watch";

const priorityClassRow: RowConverter = (base, object) => {
  const o = object as { value?: number; globalDefault?: boolean; preemptionPolicy?: string; description?: string };
  return {
    ...base,
    value: o.value,
    globalDefault: o.globalDefault === true,
    preemptionPolicy: o.preemptionPolicy ?? "PreemptLowerPriority",
    description: o.description ?? "",
  };
};

registerRowConverter("scheduling.k8s.io/v1", "PriorityClass", priorityClassRow);
