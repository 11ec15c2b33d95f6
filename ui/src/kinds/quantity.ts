// Kubernetes quantities in the UI's units: CPU in millicores, memory in KiB.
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

const round = (v: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round((v + Number.EPSILON * Math.max(1, Math.abs(v))) * f) / f;
};

export function formatCpu(millicores: number): string {
  if (millicores >= 1_000_000) return `${round(millicores / 1_000_000, 2)}k`;
  if (millicores >= 10_000) return `${round(millicores / 1000, 1)}`;
  return `${millicores}m`;
}

export function formatMemory(kib: number): string {
  const mib = kib / 1024;
  if (mib <= 1000) return `${round(mib, 0)}Mi`;
  const gib = mib / 1024;
  const [value, unit] = gib >= 1024 ? [gib / 1024, "Ti"] : [gib, "Gi"];
  return `${round(value, value < 100 ? 2 : 1)}${unit}`;
}
