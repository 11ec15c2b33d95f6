import { registerRowConverter, type RowConverter } from "../../watch";

export const KEDA_VERSION = "keda.sh/v1alpha1";

interface ScaleTargetRef {
  apiVersion?: string;
  kind?: string;
  name?: string;
  namespace?: string;
}
interface ScaledObjectSpec {
  scaleTargetRef?: ScaleTargetRef;
  minReplicaCount?: number;
  maxReplicaCount?: number;
  triggers?: { type?: string }[];
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const count = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

// What a ScaledObject scales, with the defaults the operator applies.
export function scaleTarget(spec: ScaledObjectSpec | undefined, namespace: string) {
  const ref = spec?.scaleTargetRef;
  const kind = text(ref?.kind) || "Deployment";
  const name = text(ref?.name);
  return {
    target: `${kind}: ${name}`,
    targetApiVersion: text(ref?.apiVersion) || "apps/v1",
    targetKind: kind,
    targetName: name,
    targetNamespace: text(ref?.namespace) || namespace,
  };
}

// "{min} / {max}", a dash for either that is not set.
export const minMaxText = (min: number | undefined, max: number | undefined): string => `${min ?? "-"} / ${max ?? "-"}`;

export const scaledObjectRow: RowConverter = (base, object) => {
  const spec = object.spec as ScaledObjectSpec | undefined;
  const triggers = Array.isArray(spec?.triggers) ? spec.triggers : [];
  const minReplicaCount = count(spec?.minReplicaCount);
  const maxReplicaCount = count(spec?.maxReplicaCount);
  return {
    ...base,
    ...scaleTarget(spec, base.namespace),
    triggers: triggers.map((t) => text(t?.type)).filter(Boolean).join(", "),
    minReplicaCount,
    maxReplicaCount,
    minMax: minMaxText(minReplicaCount, maxReplicaCount),
  };
};

export function registerKedaRows(): void {
  registerRowConverter(KEDA_VERSION, "ScaledObject", scaledObjectRow);
}
