import { parseAllDocuments } from "yaml";
import { isNamespacedKind } from "../detail/namespacedKinds";

export interface ManifestObject {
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

export function linkable(o: Omit<ManifestObject, "linkable">): boolean {
  return (
    KIND.test(o.kind) &&
    API_VERSION.test(o.apiVersion) &&
    o.name.length <= 253 &&
    SUBDOMAIN.test(o.name) &&
    (o.namespace === "" || (o.namespace.length <= 63 && LABEL.test(o.namespace)))
  );
}

// The objects of a rendered manifest, one per YAML document; a namespaced
// kind without a namespace is in the release's.
export function manifestObjects(manifest: string | null | undefined, releaseNamespace: string, customNamespaced: readonly string[] = []): ManifestObject[] {
  if (!manifest) return [];
  const out: ManifestObject[] = [];
  for (const doc of parseAllDocuments(manifest, { version: "1.1" })) {
    if (!("contents" in doc) || doc.errors.length > 0) continue;
    const value = doc.toJS({ maxAliasCount: 100 }) as Record<string, unknown> | null;
    if (value === null || typeof value !== "object" || Array.isArray(value)) continue;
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
