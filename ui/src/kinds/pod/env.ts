import { isCommandError } from "../../command/errors";
import { dottedLookup } from "../../customresources/columnValue";
import { divideRoundingUp, quantityFraction } from "../../metrics/quantity";
import { list, obj, text } from "./status";

export type EnvSource =
  | { type: "object"; kind: "ConfigMap" | "Secret"; name: string; key: string }
  | { type: "field"; fieldPath: string }
  | { type: "resource"; resource: string; containerName: string; divisor?: string };

export interface EnvVar {
  name: string;
  value: string;
  // A Secret's value, still Base64-encoded.
  secret?: boolean;
  source?: EnvSource;
}

interface ResolvedEnv {
  vars: EnvVar[];
  failures: string[];
}

export interface ObjectRequest {
  context: string;
  namespace: string;
  apiVersion: "v1";
  kind: "ConfigMap" | "Secret";
  name: string;
}

export type GetResource = (request: ObjectRequest) => Promise<unknown>;

type Json = Record<string, unknown>;
type Fetched = { data: Json } | { failure: string };

const q = (s: string) => `"${s}"`;

function failureText(error: unknown): string {
  if (isCommandError(error) && error.message) return error.message;
  if (error instanceof Error && error.message) return error.message;
  return "Unknown error";
}

const valueText = (v: unknown): string => (v === undefined || v === null ? "" : typeof v === "string" ? v : typeof v === "number" || typeof v === "boolean" ? String(v) : JSON.stringify(v));

// A quantity of a container as the kubelet hands it over: divided by the
// divisor (1 when absent or not above 0) and rounded up.
function resourceFieldValue(pod: Json, current: string, name: string, ref: Json): { value: string } | { failure: string } {
  const resource = text(ref.resource);
  const dot = resource.indexOf(".");
  if (dot < 0) {
    return {
      failure: `Invalid resourceFieldRef resource format for env var ${q(name)}: ${q(resource)} (expected ${q("requests.<field>")} or ${q("limits.<field>")})`,
    };
  }
  const type = resource.slice(0, dot);
  const field = resource.slice(dot + 1);
  if (type !== "requests" && type !== "limits") return { failure: `Unsupported resourceFieldRef resource type for env var ${q(name)}: ${q(type)}` };
  const containerName = text(ref.containerName) || current;
  const spec = obj(pod.spec);
  const container = [...list(spec.containers), ...list(spec.initContainers)].find((c) => c.name === containerName);
  if (!container) return { failure: `Container ${q(containerName)} not found when resolving resourceFieldRef for env var ${q(name)}` };
  const raw = obj(obj(container.resources)[type])[field];
  if (raw === undefined || raw === null) return { value: "" };
  const quantity = quantityFraction(valueText(raw));
  if (!quantity) return { failure: `Unsupported resourceFieldRef quantity for env var ${q(name)}: ${q(valueText(raw))}` };
  let divisor = { num: 1n, den: 1n };
  if (ref.divisor !== undefined && ref.divisor !== null && ref.divisor !== "") {
    const parsed = quantityFraction(valueText(ref.divisor));
    if (!parsed) return { failure: `Unsupported resourceFieldRef divisor for env var ${q(name)}: ${q(valueText(ref.divisor))}` };
    if (parsed.num > 0n) divisor = parsed;
  }
  return { value: divideRoundingUp(quantity, divisor).toString() };
}

// The environment of one container of a pod, its ConfigMaps and Secrets
// fetched once each, all at the same time.
export async function resolveEnv(pod: unknown, containerName: string, context: string, getResource: GetResource): Promise<ResolvedEnv> {
  const p = obj(pod);
  const namespace = text(obj(p.metadata).namespace);
  const spec = obj(p.spec);
  const container = [...list(spec.containers), ...list(spec.initContainers), ...list(spec.ephemeralContainers)].find((c) => c.name === containerName) ?? {};
  const failures: string[] = [];
  const fetches = new Map<string, Promise<{ data: Json } | { error: unknown }>>();
  // Each object once, however many references name it; a missing object is no data to an optional reference.
  const fetchObject = async (kind: "ConfigMap" | "Secret", name: string, optional: boolean): Promise<Fetched> => {
    const key = `${kind}\u0000${name}`;
    let f = fetches.get(key);
    if (!f) {
      f = getResource({ context, namespace, apiVersion: "v1", kind, name }).then(
        (o) => ({ data: obj(obj(o).data) }),
        (error: unknown) => ({ error }),
      );
      fetches.set(key, f);
    }
    const got = await f;
    if ("data" in got) return got;
    return optional && isCommandError(got.error) && got.error.code === 404 ? { data: {} } : { failure: failureText(got.error) };
  };
  const noteFailure = (f: Fetched): Json | undefined => {
    if ("failure" in f) {
      if (!failures.includes(f.failure)) failures.push(f.failure);
      return undefined;
    }
    return f.data;
  };

  const fromEnvFrom = Promise.all(
    list(container.envFrom).map(async (source): Promise<EnvVar[]> => {
      const kind = source.secretRef ? "Secret" : source.configMapRef ? "ConfigMap" : undefined;
      if (!kind) return [];
      const ref = obj(kind === "Secret" ? source.secretRef : source.configMapRef);
      const name = text(ref.name);
      const optional = ref.optional === true;
      const data = noteFailure(await fetchObject(kind, name, optional));
      const entries = Object.entries(data ?? {}).filter(([, value]) => !(optional && valueText(value) === ""));
      return entries.map(([key, value]) => ({
        name: `${text(source.prefix)}${key}`,
        value: valueText(value),
        secret: kind === "Secret" || undefined,
        source: { type: "object", kind, name, key },
      }));
    }),
  );

  const fromEnv = Promise.all(
    list(container.env).map(async (entry): Promise<EnvVar | undefined> => {
      const name = text(entry.name);
      const from = obj(entry.valueFrom);
      const keyRef = from.secretKeyRef ? obj(from.secretKeyRef) : from.configMapKeyRef ? obj(from.configMapKeyRef) : undefined;
      if (keyRef) {
        const kind = from.secretKeyRef ? "Secret" : "ConfigMap";
        const optional = keyRef.optional === true;
        const data = noteFailure(await fetchObject(kind, text(keyRef.name), optional));
        const value = valueText(data?.[text(keyRef.key)]);
        if (optional && value === "") return undefined;
        return { name, value, secret: kind === "Secret" || undefined, source: { type: "object", kind, name: text(keyRef.name), key: text(keyRef.key) } };
      }
      if (from.fieldRef) {
        const fieldPath = text(obj(from.fieldRef).fieldPath);
        return { name, value: valueText(dottedLookup(p, `.${fieldPath}`)), source: { type: "field", fieldPath } };
      }
      if (from.resourceFieldRef) {
        const ref = obj(from.resourceFieldRef);
        const result = resourceFieldValue(p, containerName, name, ref);
        if ("failure" in result) {
          failures.push(result.failure);
          return undefined;
        }
        const divisor = ref.divisor === undefined || ref.divisor === null ? undefined : valueText(ref.divisor);
        return { name, value: result.value, source: { type: "resource", resource: text(ref.resource), containerName: text(ref.containerName) || containerName, divisor } };
      }
      return { name, value: valueText(entry.value) };
    }),
  );

  const [groups, own] = await Promise.all([fromEnvFrom, fromEnv]);
  const byName = new Map<string, EnvVar>();
  for (const v of groups.flat()) byName.set(v.name, v);
  for (const v of own) if (v) byName.set(v.name, v);
  const vars = [...byName.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  return { vars, failures };
}

export function hasEnv(pod: unknown, containerName: string): boolean {
  const spec = obj(obj(pod).spec);
  const c = [...list(spec.containers), ...list(spec.initContainers), ...list(spec.ephemeralContainers)].find((x) => x.name === containerName);
  return !!c && (list(c.env).length > 0 || list(c.envFrom).length > 0);
}

// A Secret value as the container reads it.
export function decodeSecret(value: string): string {
  try {
    const bytes = Uint8Array.from(atob(value), (ch) => ch.charCodeAt(0));
    return new TextDecoder().decode(bytes);
  } catch {
    return value;
  }
}
