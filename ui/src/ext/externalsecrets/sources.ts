import { list, obj, text, type Json } from "../../kindkit/json";

// Where one key of a synced Secret comes from.
export type KeySource =
  | { type: "store"; kind: string; name: string; key: string; property?: string }
  | { type: "generator"; apiVersion: string; kind: string; name: string }
  | { type: "text"; text: string };

const GENERATOR_API_VERSION = "generators.external-secrets.io/v1alpha1";

const textSource = (t: string): KeySource => ({ type: "text", text: t });

function generatorOf(entry: Json): KeySource | undefined {
  const ref = obj(obj(entry.sourceRef).generatorRef);
  if (Object.keys(ref).length === 0) return undefined;
  return { type: "generator", apiVersion: text(ref.apiVersion) || GENERATOR_API_VERSION, kind: text(ref.kind), name: text(ref.name) };
}

// An entry's own store, else the ExternalSecret's; only one with a name counts.
function storeOf(entry: Json, spec: Json): { kind: string; name: string } | undefined {
  const own = obj(obj(entry.sourceRef).storeRef);
  const ref = Object.keys(own).length > 0 ? own : obj(spec.secretStoreRef);
  return text(ref.name) ? { kind: text(ref.kind) || "SecretStore", name: text(ref.name) } : undefined;
}

const keyText = (ref: Json) => (text(ref.property) ? `${text(ref.key)} / ${text(ref.property)}` : text(ref.key));

function remoteSource(entry: Json, spec: Json, ref: Json): KeySource | undefined {
  const store = storeOf(entry, spec);
  if (!store) return undefined;
  return { type: "store", ...store, key: text(ref.key), ...(text(ref.property) ? { property: text(ref.property) } : {}) };
}

// The source of one `spec.data` entry.
export function dataEntrySource(entry: Json, spec: Json): KeySource {
  const generator = generatorOf(entry);
  if (generator) return generator;
  if (entry.remoteRef !== undefined) {
    const ref = obj(entry.remoteRef);
    return remoteSource(entry, spec, ref) ?? textSource(keyText(ref));
  }
  return textSource(text(entry.secretKey));
}

// The source of every key `spec.dataFrom` brings: none without entries, and
// no single source for more than one.
function dataFromSource(spec: Json): KeySource | undefined {
  const entries = list(spec.dataFrom);
  if (entries.length === 0) return undefined;
  if (entries.length > 1) return textSource("dataFrom");
  const entry = entries[0];
  const generator = generatorOf(entry);
  if (generator) return generator;
  if (entry.extract !== undefined) {
    const ref = obj(entry.extract);
    return remoteSource(entry, spec, ref) ?? textSource(text(ref.property) ? keyText(ref) : `extract: ${text(ref.key)}`);
  }
  if (entry.find !== undefined) return textSource(`find: ${JSON.stringify(entry.find)}`);
  return textSource("rewrite rule");
}

// A template entry that is nothing but "{{ .name }}": the name it copies.
// Only this one shape is read; a template is never evaluated.
const PLACEHOLDER = /^\{\{\s*\.([A-Za-z0-9_-]+)\s*\}\}$/;

export function placeholderName(template: string): string | undefined {
  return PLACEHOLDER.exec(template)?.[1];
}

const templateData = (spec: Json): Json => obj(obj(obj(spec.target).template).data);
const dataEntryNamed = (spec: Json, key: string): Json | undefined => list(spec.data).find((e) => text(e.secretKey) === key);

// The source of a key of the target Secret.
export function keySource(key: string, spec: Json): KeySource | undefined {
  const template = templateData(spec);
  if (Object.hasOwn(template, key)) {
    const name = typeof template[key] === "string" ? placeholderName(template[key] as string) : undefined;
    if (name === undefined) return textSource("template");
    const entry = dataEntryNamed(spec, name);
    return entry ? dataEntrySource(entry, spec) : (dataFromSource(spec) ?? textSource("template"));
  }
  const entry = dataEntryNamed(spec, key);
  if (entry) return dataEntrySource(entry, spec);
  return dataFromSource(spec) ?? (Object.keys(template).length > 0 ? textSource("template") : undefined);
}

export interface DataRow {
  key: string;
  source: KeySource | undefined;
  // The stored (base64) value; absent for a key the Secret does not hold yet.
  stored?: string;
}

// The rows of the data panel: the Secret's keys in its order, then (without
// a template) the declared keys it does not hold.
export function dataRows(secretData: Json, spec: Json): DataRow[] {
  const rows: DataRow[] = Object.entries(secretData).map(([key, stored]) => ({ key, source: keySource(key, spec), stored: text(stored) }));
  if (Object.keys(templateData(spec)).length > 0) return rows;
  for (const entry of list(spec.data)) {
    const key = text(entry.secretKey);
    if (key !== "" && !Object.hasOwn(secretData, key)) rows.push({ key, source: dataEntrySource(entry, spec) });
  }
  return rows;
}
