import type { Accessor } from "solid-js";
import type { CustomApiGroups } from "../../customresources/catalogue";
import { useCustomResources } from "../../customresources/useCustomResources";
import { GATEWAY_GROUP } from "./rows";

// Kubernetes version order: GA above beta above alpha, then by the numbers.
function rank(version: string): [number, number, number] {
  const m = /^v(\d+)(?:(alpha|beta)(\d+))?$/.exec(version);
  if (!m) return [-1, 0, 0];
  const level = m[2] === "alpha" ? 0 : m[2] === "beta" ? 1 : 2;
  return [level, Number(m[1]), Number(m[3] ?? 0)];
}

const newer = (a: string, b: string) => {
  const [x, y] = [rank(a), rank(b)];
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
};

// The version to read a kind at: v1 when served, else the newest one served;
// v1 when nothing is known yet.
export function chooseVersion(served: string[]): string {
  if (served.length === 0 || served.includes("v1")) return "v1";
  return served.reduce((best, v) => (newer(v, best) ? v : best));
}

const servedVersions = (groups: CustomApiGroups, kind: string): string[] => (groups[GATEWAY_GROUP] ?? []).filter((k) => k.kind === kind).map((k) => k.version);

// The API version to read a Gateway API kind at, or undefined where no selected cluster serves it.
export function servedGatewayApiVersion(groups: CustomApiGroups, kind: string): string | undefined {
  const served = servedVersions(groups, kind);
  return served.length > 0 ? `${GATEWAY_GROUP}/${chooseVersion(served)}` : undefined;
}

// The API version of a Gateway API kind as the selected clusters serve it (v1 while unknown).
export function useGatewayApiVersion(kind: string): Accessor<string> {
  const custom = useCustomResources();
  return () => `${GATEWAY_GROUP}/${chooseVersion(servedVersions(custom.customApiGroups(), kind))}`;
}
