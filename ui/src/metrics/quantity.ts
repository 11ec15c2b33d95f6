// CPU and memory quantities inside the UI: CPU in millicores, memory in KiB.

export type Resource = "cpu" | "memory";

const QUANTITY = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([A-Za-z]*)\s*$/;

const CPU_SUFFIX: Record<string, (v: number) => number> = {
  n: (v) => Math.ceil(v / 1_000_000),
  u: (v) => Math.ceil(v / 1_000),
  m: (v) => v,
  k: (v) => v * 1_000_000,
  "": (v) => v * 1_000,
};

// KiB per unit of each suffix.
const MEMORY_SUFFIX: Record<string, number> = {
  Ki: 1,
  Mi: 1024,
  Gi: 1048576,
  Ti: 1073741824,
  Pi: 1099511627776,
  k: 0.9765625,
  K: 0.9765625,
  M: 976.5625,
  G: 976562.5,
  T: 976562500,
  P: 976562500000,
  m: 0.000001,
  "": 1 / 1024,
};

// A quantity text split into its number and its suffix ("250m" → 250, "m");
// undefined when it is not a quantity. Every reader of quantities uses this
// grammar and converts the suffix its own way.
export function splitQuantity(text: string): { amount: number; suffix: string } | undefined {
  const match = QUANTITY.exec(text);
  return match ? { amount: Number(match[1]), suffix: match[2] } : undefined;
}

function parseCpu(text: string): number {
  const q = splitQuantity(text);
  const convert = q && Object.hasOwn(CPU_SUFFIX, q.suffix) ? CPU_SUFFIX[q.suffix] : undefined;
  return convert ? convert(q!.amount) : 0;
}

function parseMemory(text: string): number {
  const q = splitQuantity(text);
  const factor = q && Object.hasOwn(MEMORY_SUFFIX, q.suffix) ? MEMORY_SUFFIX[q.suffix] : undefined;
  return factor === undefined ? 0 : Math.round(q!.amount * factor);
}

// Parsed texts per resource; a cluster repeats the same few quantities, so
// each table stops growing at its bound and later texts are parsed each time.
const MEMO_LIMIT = 10_000;
const memo: Record<Resource, Map<string, number>> = { cpu: new Map(), memory: new Map() };

// A quantity text in millicores (cpu) or KiB (memory); empty or unreadable
// texts count as 0.
export function parseQuantity(resource: Resource, text: string | number | undefined | null): number {
  if (text === undefined || text === null || text === "") return 0;
  const key = String(text);
  const table = memo[resource];
  const known = table.get(key);
  if (known !== undefined) return known;
  const value = resource === "cpu" ? parseCpu(key) : parseMemory(key);
  if (table.size < MEMO_LIMIT) table.set(key, value);
  return value;
}

export const parseCpuQuantity = (text: string | number | undefined | null) => parseQuantity("cpu", text);
export const parseMemoryQuantity = (text: string | number | undefined | null) => parseQuantity("memory", text);

// Half up; the epsilon keeps decimal halves such as 1.005 from falling short
// through their binary representation.
export function roundHalfUp(value: number, decimals: number): number {
  const scale = 10 ** decimals;
  return Math.round(value * scale * (1 + Number.EPSILON)) / scale;
}

const decimal = (value: number, decimals: number) => String(roundHalfUp(value, decimals));

export interface FormattedQuantity {
  value: string;
  unit: string;
}

export function formatCpu(millicores: number): FormattedQuantity {
  if (millicores >= 1_000_000) return { value: decimal(millicores / 1_000_000, 2), unit: "k" };
  if (millicores >= 10_000) return { value: decimal(millicores / 1000, 1), unit: "" };
  return { value: decimal(millicores, 0), unit: "m" };
}

export function formatMemory(kib: number): FormattedQuantity {
  const mib = kib / 1024;
  if (mib <= 1000) return { value: decimal(mib, 0), unit: "Mi" };
  const gib = mib / 1024;
  const [amount, unit] = gib >= 1024 ? [gib / 1024, "Ti"] : [gib, "Gi"];
  return { value: decimal(amount, amount < 100 ? 2 : 1), unit };
}

export const formatQuantity = (resource: Resource, amount: number): FormattedQuantity =>
  resource === "cpu" ? formatCpu(amount) : formatMemory(amount);

export function quantityText(resource: Resource, amount: number): string {
  const { value, unit } = formatQuantity(resource, amount);
  return value + unit;
}
