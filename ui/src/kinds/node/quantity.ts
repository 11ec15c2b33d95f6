import { splitQuantity } from "../../metrics/quantity";

// Kubernetes quantities ("250m", "4Gi", "1e3") as plain numbers; 0 for anything unreadable.
const SUFFIXES: Record<string, number> = {
  n: 1e-9,
  u: 1e-6,
  m: 1e-3,
  "": 1,
  k: 1e3,
  M: 1e6,
  G: 1e9,
  T: 1e12,
  P: 1e15,
  E: 1e18,
  Ki: 2 ** 10,
  Mi: 2 ** 20,
  Gi: 2 ** 30,
  Ti: 2 ** 40,
  Pi: 2 ** 50,
  Ei: 2 ** 60,
};

export function parseQuantity(text: unknown): number {
  if (typeof text === "number") return Number.isFinite(text) ? text : 0;
  if (typeof text !== "string") return 0;
  const q = splitQuantity(text);
  const factor = q && Object.hasOwn(SUFFIXES, q.suffix) ? SUFFIXES[q.suffix] : undefined;
  if (factor === undefined) return 0;
  const value = q!.amount * factor;
  return Number.isFinite(value) ? value : 0;
}
