import { parse as parseYaml } from "yaml";

export interface DataEntry {
  key: string;
  // As stored: a Secret's value in base64.
  stored: string;
}

export const FILTER_FROM = 5;
export const PAGE_SIZE = 20;

export function dataEntries(data: unknown): DataEntry[] {
  if (data === null || typeof data !== "object" || Array.isArray(data)) return [];
  return Object.entries(data as Record<string, unknown>).map(([key, v]) => ({ key, stored: typeof v === "string" ? v : String(v ?? "") }));
}

export function filterEntries(entries: DataEntry[], filter: string): DataEntry[] {
  const f = filter.trim().toLowerCase();
  if (f === "") return entries;
  return entries.filter((e) => e.key.toLowerCase().includes(f) || e.stored.toLowerCase().includes(f));
}

const KEY_LANGUAGES: [string, string][] = [
  [".json", "json"],
  [".properties", "properties"],
  [".yaml", "yaml"],
  [".yml", "yaml"],
  [".xml", "xml"],
  [".sh", "shell"],
  [".md", "markdown"],
  [".toml", "toml"],
];

const isMapOrList = (v: unknown) => v !== null && typeof v === "object";

// The editor language of a value, from its key's ending, else its content.
export function detectLanguage(key: string, value: string): string {
  const byKey = KEY_LANGUAGES.find(([ending]) => key.endsWith(ending));
  if (byKey) return byKey[1];
  const trimmed = value.trimStart();
  if (trimmed.startsWith("-----BEGIN")) return "plaintext";
  try {
    const v: unknown = JSON.parse(value);
    if (isMapOrList(v) && !Array.isArray(v)) return "json";
  } catch {
    // not JSON
  }
  try {
    if (isMapOrList(parseYaml(value, { maxAliasCount: 100 }))) return "yaml";
  } catch {
    // not YAML
  }
  return "plaintext";
}

// Height of a value's editor in rem: its lines (at least 3), at most `max`.
export const valueEditorHeight = (value: string, max = 30) => Math.min(Math.max(value.split("\n").length, 3) * 1.375 + 0.75, max);

// The merge patch that sets one key: a ConfigMap's data, a Secret's stringData
// (the server encodes it and merges it into data).
export function entryPatchBody(kind: string, key: string, value: string): string {
  return JSON.stringify({ [kind === "Secret" ? "stringData" : "data"]: { [key]: value } });
}

const NEEDS_QUOTES = /[\s#"'\\]/;

// One "key=value" line, the value quoted when a reader would split or cut it.
function envLine(key: string, value: string): string {
  if (!NEEDS_QUOTES.test(value)) return `${key}=${value}`;
  const escaped = value.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\r?\n/g, "\\n");
  return `${key}="${escaped}"`;
}

export const envLines = (entries: { key: string; value: string }[]) => entries.map((e) => envLine(e.key, e.value)).join("\n");

// A Secret's value as text, or its size when it is not UTF-8 text.
type Decoded = { text: string } | { binary: number };

export function decodeSecretValue(base64: string): Decoded {
  let bytes: Uint8Array;
  try {
    const raw = atob(base64.replace(/\s+/g, ""));
    bytes = Uint8Array.from(raw, (c) => c.charCodeAt(0));
  } catch {
    return { binary: base64.length };
  }
  try {
    return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes) };
  } catch {
    return { binary: bytes.length };
  }
}
