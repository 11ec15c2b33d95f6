// Kubernetes quantities as exact fractions, for arithmetic a container sees
// (a resource divided by a divisor, rounded up) without floating-point error.

export interface Fraction {
  num: bigint;
  den: bigint;
}

const MAX_EXPONENT = 100;
const QUANTITY = /^([+-]?)(\d+(?:\.\d*)?|\.\d+)(?:[eE]([+-]?\d+)|(Ki|Mi|Gi|Ti|Pi|Ei|n|u|m|k|M|G|T|P|E))?$/;
const DECIMAL: Record<string, number> = { n: -9, u: -6, m: -3, k: 3, M: 6, G: 9, T: 12, P: 15, E: 18 };
const BINARY: Record<string, number> = { Ki: 10, Mi: 20, Gi: 30, Ti: 40, Pi: 50, Ei: 60 };

// undefined when the text is not a quantity (or its exponent is absurd).
export function parseQuantity(text: string): Fraction | undefined {
  const m = QUANTITY.exec(text.trim());
  if (!m) return undefined;
  const [, sign, number, exponent, suffix] = m;
  const [whole, part = ""] = number.split(".");
  let num = BigInt(`${whole || "0"}${part}`);
  let den = 10n ** BigInt(part.length);
  let power10 = 0;
  if (exponent !== undefined) power10 = Number(exponent);
  else if (suffix && suffix in DECIMAL) power10 = DECIMAL[suffix];
  if (Math.abs(power10) > MAX_EXPONENT) return undefined;
  if (power10 >= 0) num *= 10n ** BigInt(power10);
  else den *= 10n ** BigInt(-power10);
  if (suffix && suffix in BINARY) num *= 2n ** BigInt(BINARY[suffix]);
  if (sign === "-") num = -num;
  return { num, den };
}

// value / divisor, rounded up to a whole number.
export function divideRoundingUp(value: Fraction, divisor: Fraction): bigint {
  const num = value.num * divisor.den;
  const den = value.den * divisor.num;
  const q = num / den;
  return num % den !== 0n && num > 0n === den > 0n ? q + 1n : q;
}
