import { parseDocument, stringify, type Tags } from "yaml";

// Objects as the YAML tab and the YAML blocks print them, and the editor's
// text read back. Printing uses the full 1.1 schema, so every string that a
// 1.1 reader would take for something else ("yes", "0755", a date) is quoted.
// Reading drops the tags whose values are no JSON data (timestamps, binary,
// sets): such scalars stay the text the user wrote.
const NOT_JSON = new Set(["tag:yaml.org,2002:timestamp", "tag:yaml.org,2002:binary", "tag:yaml.org,2002:set"]);
const jsonTags = (tags: Tags): Tags => tags.filter((t) => !NOT_JSON.has((t as { tag: string }).tag));

export function toYaml(value: unknown): string {
  if (value === undefined) return "";
  return stringify(value, { version: "1.1", indent: 2, lineWidth: 0, aliasDuplicateObjects: false });
}

// The printed value without its final line break (YAML blocks, diffs).
export function toYamlBlock(value: unknown): string {
  return toYaml(value).replace(/\n$/, "");
}

// Where a text stops parsing, from 1.
export interface TextPosition {
  line: number;
  column: number;
}

type Parsed = { ok: true; value: unknown } | { ok: false; error: string; at?: TextPosition };

export function parseYaml(text: string): Parsed {
  const doc = parseDocument(text, { version: "1.1", customTags: jsonTags, uniqueKeys: true, prettyErrors: true });
  if (doc.errors.length > 0) {
    const [error] = doc.errors;
    const at = error.linePos?.[0];
    return { ok: false, error: error.message, ...(at ? { at: { line: at.line, column: at.col } } : {}) };
  }
  try {
    return { ok: true, value: doc.toJS({ maxAliasCount: 100 }) ?? null };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

// The object as the editor shows it: without the UI's own `headers`.
function withoutHeaders<T extends object>(object: T): Omit<T, "headers"> {
  const { headers: _, ...rest } = object as T & { headers?: unknown };
  return rest;
}

// The object as its YAML is read: apiVersion, kind and metadata first, the
// UI's `headers` left out.
export function objectForText(object: object): Record<string, unknown> {
  const { apiVersion, kind, metadata, ...rest } = withoutHeaders(object) as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  if (apiVersion !== undefined) out.apiVersion = apiVersion;
  if (kind !== undefined) out.kind = kind;
  if (metadata !== undefined) out.metadata = metadata;
  return Object.assign(out, rest);
}
