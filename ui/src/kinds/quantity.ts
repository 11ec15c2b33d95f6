// Kubernetes quantities in the UI's units: CPU in millicores, memory in KiB.
// Unlike the usage cells' parser (which counts an unreadable text as 0), these
// tell an unreadable text apart, for quotas that must not show a wrong figure.
import { quantityText } from "../metrics/quantity";
const NUMBER = /^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)([a-zA-Z]*)$/;

const CPU_FACTORS: Record<string, number> = { n: 1e-6, u: 1e-3, m: 1, "": 1000, k: 1e6, M: 1e9, G: 1e12 };
const MEMORY_FACTORS: Record<string, number> = {
  Ki: 1,
  Mi: 1024,
  Gi: 1048576,
  Ti: 1073741824,
  Pi: 1099511627776,
  Ei: 1125899906842624,
  k: 0.9765625,
  K: 0.9765625,
  M: 976.5625,
  G: 976562.5,
  T: 976562500,
  P: 976562500000,
  E: 976562500000000,
  m: 0.000001,
  "": 1 / 1024,
};

function parseWith(factors: Record<string, number>, text: string): number | undefined {
  const t = text.trim();
  if (t === "") return 0;
  const m = NUMBER.exec(t);
  if (!m || !Object.hasOwn(factors, m[2])) return undefined;
  return Number(m[1]) * factors[m[2]];
}

// Undefined for a text that is no quantity.
export function parseCpu(text: string): number | undefined {
  const v = parseWith(CPU_FACTORS, text);
  return v === undefined ? undefined : Math.ceil(v - 1e-9);
}

export function parseMemory(text: string): number | undefined {
  const v = parseWith(MEMORY_FACTORS, text);
  return v === undefined ? undefined : Math.round(v);
}

// Shown as the usage cells show them.
export const formatCpu = (millicores: number) => quantityText("cpu", millicores);
export const formatMemory = (kib: number) => quantityText("memory", kib);
