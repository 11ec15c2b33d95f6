import { parseAllDocuments } from "yaml";
import { isNamespacedKind } from "../detail/namespacedKinds";

interface ManifestObject {
  apiVersion: string;
  kind: string;
  namespace: string;
  name: string;
  // False when a part would not make a tab path of this object.
  linkable: boolean;
}

const KIND = /^[A-Za-z][A-Za-z0-9]*$/;
const API_VERSION = /^([a-z0-9]([-a-z0-9.]*[a-z0-9])?\/)?v[0-9a-z]+$/;
const SUBDOMAIN = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$/;
const LABEL = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?$/;

const text = (v: unknown) => (typeof v === "string" ? v : "");

function linkable(o: Omit<ManifestObject, "linkable">): boolean {
  return (
    KIND.test(o.kind) &&
    API_VERSION.test(o.apiVersion) &&
    o.name.length <= 253 &&
    SUBDOMAIN.test(o.name) &&
    (o.namespace === "" || (o.namespace.length <= 63 && LABEL.test(o.namespace)))
  );
}

// A document as the lines that start it, split at "---" and "..." lines.
function splitDocuments(manifest: string): string[][] {
  const docs: string[][] = [[]];
  for (const line of manifest.split("\n")) {
    if (/^(---|\.\.\.)(\s|$)/.test(line)) docs.push([line]);
    else docs[docs.length - 1].push(line);
  }
  return docs;
}

const PLAIN_KEY = /^[A-Za-z_][\w.-]*:(\s|$)/;
const IDENTITY_KEY = /^(apiVersion|kind|metadata):(\s|$)/;

// Only the type and metadata of a document in helm's usual block style:
// every line at column 0 a plain key. Reading just these lines spares the
// parse of the rest (a large ConfigMap's data, a CRD's schema). Undefined
// when the document has another shape.
function identityLines(lines: string[]): string | undefined {
  const kept: string[] = [];
  let keep = false;
  for (const [i, line] of lines.entries()) {
    if (i === 0 && /^(---|\.\.\.)/.test(line)) {
      if (line.trim() !== "---" && line.trim() !== "...") return undefined;
      continue;
    }
    const first = line[0];
    if (first !== undefined && first !== " " && first !== "\t" && first !== "#") {
      if (!PLAIN_KEY.test(line)) return undefined;
      keep = IDENTITY_KEY.test(line);
    }
    if (keep) kept.push(line);
  }
  return kept.join("\n");
}

function readDocument(text: string): Record<string, unknown> | undefined {
  const docs = parseAllDocuments(text, { version: "1.1" });
  if (!Array.isArray(docs) || docs.length !== 1 || docs[0].errors.length > 0) return undefined;
  let value: unknown;
  try {
    value = docs[0].toJS({ maxAliasCount: 100 });
  } catch {
    return undefined;
  }
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;
}

// The objects of a rendered manifest, one per YAML document; a namespaced
// kind without a namespace is in the release's.
export function manifestObjects(manifest: string | null | undefined, releaseNamespace: string, customNamespaced: readonly string[] = []): ManifestObject[] {
  if (!manifest) return [];
  const out: ManifestObject[] = [];
  for (const lines of splitDocuments(manifest)) {
    const identity = identityLines(lines);
    const value = (identity !== undefined ? readDocument(identity) : undefined) ?? readDocument(lines.join("\n"));
    if (!value) continue;
    const meta = (value.metadata ?? {}) as Record<string, unknown>;
    const kind = text(value.kind);
    const name = text(meta.name);
    if (kind === "" && name === "") continue;
    let namespace = text(meta.namespace);
    if (namespace === "" && isNamespacedKind(kind, customNamespaced)) namespace = releaseNamespace;
    const o = { apiVersion: text(value.apiVersion), kind, namespace, name };
    out.push({ ...o, linkable: linkable(o) });
  }
  return out;
}
