// Kubernetes quantities ("250m", "1.5Gi", "1e3", "5000000n"), read one way
// everywhere: as the UI's units (CPU in millicores, memory in KiB), as plain
// amounts (cores, bytes, counts) and as exact fractions. A text that is no
// quantity reads as undefined, and what shows it shows "-".

export type Resource = "cpu" | "memory";

// A signed decimal number, then at most one of: a binary suffix, a decimal
// suffix or an exponent. "K" reads as "k"; white space around it is ignored.
const QUANTITY = /^([+-]?(?:\d+(?:\.\d*)?|\.\d+))(?:[eE]([+-]?\d+)|(Ki|Mi|Gi|Ti|Pi|Ei|n|u|m|k|K|M|G|T|P|E))?$/;
const DECIMAL: Record<string, number> = { n: -9, u: -6, m: -3, k: 3, K: 3, M: 6, G: 9, T: 12, P: 15, E: 18 };
const BINARY: Record<string, number> = { Ki: 10, Mi: 20, Gi: 30, Ti: 40, Pi: 50, Ei: 60 };
// Beyond this no cluster writes an exponent, and exact arithmetic stays small.
const MAX_EXPONENT = 100;

// A quantity as its number (as written, with its sign) times 10^power10 times 2^power2.
interface QuantityParts {
  number: string;
  power10: number;
  power2: number;
}

function readQuantity(text: string): QuantityParts | undefined {
  const m = QUANTITY.exec(text.trim());
  if (!m) return undefined;
  const [, number, exponent, suffix = ""] = m;
  const power10 = exponent !== undefined ? Number(exponent) : (DECIMAL[suffix] ?? 0);
  if (Math.abs(power10) > MAX_EXPONENT) return undefined;
  return { number, power10, power2: BINARY[suffix] ?? 0 };
}

// The number times 10^shift, rounded once: "1.001" shifted by 3 is 1001, where
// 1.001 * 1000 would fall short of it.
const shifted = (q: QuantityParts, shift: number) => Number(`${q.number}e${q.power10 + shift}`) * 2 ** q.power2;

const finite = (v: number) => (Number.isFinite(v) ? v : undefined);

// Cores, bytes or a plain count; a number stands for itself.
export function quantityAmount(text: unknown): number | undefined {
  if (typeof text === "number") return finite(text);
  if (typeof text !== "string") return undefined;
  const q = readQuantity(text);
  return q && finite(shifted(q, 0));
}

// Millicores; a part of a millicore rounds up to a whole one.
function millicores(q: QuantityParts): number {
  const v = shifted(q, 3);
  return q.power10 < -3 ? Math.ceil(v) : v;
}

// KiB, rounded to the nearest whole one.
const kib = (q: QuantityParts) => Math.round(shifted(q, 0) / 1024);

// Parsed texts per resource; a cluster repeats the same few quantities, so
// each table stops growing at its bound and later texts are parsed each time.
const MEMO_LIMIT = 10_000;
const memo: Record<Resource, Map<string, number | undefined>> = { cpu: new Map(), memory: new Map() };

// A quantity in millicores (cpu) or KiB (memory). An absent or empty text is 0;
// a text that is no quantity is undefined.
export function parseQuantity(resource: Resource, text: string | number | undefined | null): number | undefined {
  if (text === undefined || text === null || text === "") return 0;
  const key = String(text);
  const table = memo[resource];
  if (table.has(key)) return table.get(key);
  const q = readQuantity(key);
  const value = q && finite(resource === "cpu" ? millicores(q) : kib(q));
  if (table.size < MEMO_LIMIT) table.set(key, value);
  return value;
}

// A total of quantities: unknown as soon as one of them is.
export const addQuantities = (a: number | undefined, b: number | undefined) => (a === undefined || b === undefined ? undefined : a + b);

// A quantity as an exact fraction, for arithmetic a container sees (a
// resource divided by a divisor, rounded up) without floating-point error.
interface Fraction {
  num: bigint;
  den: bigint;
}

export function quantityFraction(text: string): Fraction | undefined {
  const q = readQuantity(text);
  if (!q) return undefined;
  const negative = q.number.startsWith("-");
  const [whole, part = ""] = q.number.replace(/^[+-]/, "").split(".");
  let num = BigInt(`${whole || "0"}${part}`) * 2n ** BigInt(q.power2);
  let den = 10n ** BigInt(part.length);
  if (q.power10 >= 0) num *= 10n ** BigInt(q.power10);
  else den *= 10n ** BigInt(-q.power10);
  return { num: negative ? -num : num, den };
}

// value / divisor, rounded up to a whole number.
export function divideRoundingUp(value: Fraction, divisor: Fraction): bigint {
  const num = value.num * divisor.den;
  const den = value.den * divisor.num;
  const q = num / den;
  return num % den !== 0n && num > 0n === den > 0n ? q + 1n : q;
}

// Half up; the epsilon keeps decimal halves such as 1.005 from falling short
// through their binary representation.
export function roundHalfUp(value: number, decimals: number): number {
  const scale = 10 ** decimals;
  return Math.round(value * scale * (1 + Number.EPSILON)) / scale;
}

const decimal = (value: number, decimals: number) => String(roundHalfUp(value, decimals));

interface FormattedQuantity {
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

// "-" for an amount that did not read.
export function quantityText(resource: Resource, amount: number | undefined): string {
  if (amount === undefined) return "-";
  const { value, unit } = formatQuantity(resource, amount);
  return value + unit;
}
