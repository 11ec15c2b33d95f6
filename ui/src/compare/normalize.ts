import { objectForText, toYamlBlock } from "../editor/yamlText";
import type { WatchedObject } from "../watch/types";

interface NormalizeOptions {
  includeMetadataAndStatus: boolean;
  // Secrets only: `data` shown as `stringData` with its values decoded.
  decodeSecrets: boolean;
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

// A Base64 value as UTF-8 text; undefined when it is not Base64 or not UTF-8.
export function decodeBase64Text(value: string): string | undefined {
  let binary: string;
  try {
    binary = atob(value);
  } catch {
    return undefined;
  }
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  try {
    return utf8.decode(bytes);
  } catch {
    return undefined;
  }
}

function decodedData(data: unknown): Record<string, unknown> | unknown {
  if (data === null || typeof data !== "object" || Array.isArray(data)) return data;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(data)) out[key] = typeof value === "string" ? (decodeBase64Text(value) ?? value) : value;
  return out;
}

// The object as two objects are compared: a copy without the UI's headers
// (apiVersion, kind and metadata first, as the YAML tab prints it), without
// metadata and status unless asked for, a Secret's data decoded when asked.
export function normalizeObject(object: WatchedObject, options: NormalizeOptions): Record<string, unknown> {
  const copy = structuredClone(objectForText(object));
  if (!options.includeMetadataAndStatus) {
    delete copy.metadata;
    delete copy.status;
  }
  if (!(options.decodeSecrets && copy.kind === "Secret" && "data" in copy)) return copy;
  // `stringData` takes the place of `data`, so the lines around stay where they were.
  return Object.fromEntries(Object.entries(copy).map(([k, v]) => (k === "data" ? ["stringData", decodedData(v)] : [k, v])));
}

// One side of the diff: the normalised object as YAML 1.1, empty for a missing object.
export function compareText(object: WatchedObject | undefined, options: NormalizeOptions): string {
  return object ? toYamlBlock(normalizeObject(object, options)) : "";
}
