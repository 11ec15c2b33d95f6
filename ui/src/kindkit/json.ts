// Readers of object fields that may be missing or of the wrong shape: what a
// cluster sends is never trusted to match its schema.
export type Json = Record<string, unknown>;

export const obj = (v: unknown): Json => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
export const list = (v: unknown): Json[] => (Array.isArray(v) ? v.map(obj) : []);
export const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);
export const text = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

// A label map as "key=value" pairs.
export const labelPairs = (v: unknown): string[] => Object.entries(obj(v)).map(([k, value]) => `${k}=${text(value)}`);
