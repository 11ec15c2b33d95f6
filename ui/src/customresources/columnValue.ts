import { JSONPath } from "jsonpath-plus";
import { logError } from "../command/logging";
import { evaluateFilter, ownProperty } from "./filterEval";

// The value of one printer column of an object: a plain dotted lookup first,
// then a JSONPath evaluation; then the value is shaped by the column's type
// into what the row holds.

export interface DescriptorColumn {
  name: string;
  type: string;
  jsonPath: string;
}

const MAX_PATH_LENGTH = 4096;
const MAX_SEGMENTS = 128;

// Splits ".a.b\.c['d'][\"e\"]" into its keys; undefined when the path is not
// of that plain form (indexes, wildcards, filters).
function dottedSegments(path: string): string[] | undefined {
  const keys: string[] = [];
  let i = 0;
  while (i < path.length) {
    if (keys.length >= MAX_SEGMENTS) return undefined;
    const c = path[i];
    if (c === "." && path[i + 1] === "[") {
      i += 1;
      continue;
    }
    if (c === "[") {
      const quote = path[i + 1];
      if (quote !== '"' && quote !== "'") return undefined;
      const end = path.indexOf(quote, i + 2);
      if (end < 0 || path[end + 1] !== "]") return undefined;
      keys.push(path.slice(i + 2, end));
      i = end + 2;
      continue;
    }
    if (c !== "." || i + 1 >= path.length) return undefined;
    let key = "";
    i += 1;
    while (i < path.length && path[i] !== "." && path[i] !== "[") {
      if (path[i] === "\\" && path[i + 1] === ".") {
        key += ".";
        i += 2;
      } else {
        if (path[i] === "]") return undefined;
        key += path[i];
        i += 1;
      }
    }
    if (key === "" || key === "*") return undefined;
    keys.push(key);
  }
  return keys.length > 0 ? keys : undefined;
}

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

export function dottedLookup(object: unknown, path: string): unknown {
  const keys = dottedSegments(path);
  if (!keys) return undefined;
  let value: unknown = object;
  for (const key of keys) {
    value = ownProperty(value, key);
    if (!present(value)) return undefined;
  }
  return value;
}

// Throws when the path cannot be evaluated (a refused filter included).
export function lookupColumn(object: unknown, jsonPath: string): unknown {
  if (jsonPath.length > MAX_PATH_LENGTH) throw new Error("path too long");
  const plain = dottedLookup(object, jsonPath);
  if (present(plain)) return plain;
  const found = JSONPath({ path: `$${jsonPath}`, json: object as object, eval: evaluateFilter, wrap: true }) as unknown[];
  const values = (Array.isArray(found) ? found : [found]).filter(present);
  if (values.length === 0) return undefined;
  return values.length === 1 ? values[0] : values;
}

function text(v: unknown): string {
  return typeof v === "string" ? v : JSON.stringify(v);
}

type CellValue = string | number | boolean | undefined | null;

// What the row holds for a looked-up value: plain values as they are, string
// arrays and maps joined into text, every other structure as compact JSON.
export function shapeValue(type: string, value: unknown): CellValue {
  if (!present(value)) return undefined;
  if (type === "list") return (Array.isArray(value) ? value : [value]).map(text).join(", ");
  if (type === "map" && typeof value === "object" && !Array.isArray(value)) {
    return Object.entries(value as Record<string, unknown>)
      .map(([k, v]) => `${k}=${text(v)}`)
      .join(", ");
  }
  if (type === "string" && Array.isArray(value) && value.every((v) => typeof v === "string")) return value.join(", ");
  if (typeof value === "object") return JSON.stringify(value);
  return value as string | number | boolean;
}

// null marks a column whose evaluation failed: its cell stays empty.
export function columnValue(object: unknown, column: DescriptorColumn): CellValue {
  try {
    return shapeValue(column.type, lookupColumn(object, column.jsonPath));
  } catch {
    logError(`failed to get value for column ${column.name} using jsonPath ${column.jsonPath}.`);
    return null;
  }
}
