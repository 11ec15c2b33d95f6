import { parseAllDocuments } from "yaml";

// One YAML document of the create dialog's text.
export interface YamlDocument {
  // The document's own lines as typed, for what stays in the editor.
  source: string;
  // The first parse error's message, if any.
  error?: string;
  // The document as YAML text, for the cluster; absent with an error.
  content?: string;
  apiVersion: string;
  kind: string;
  namespace: string;
  name: string;
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");

// The documents in order; empty ones (a lone separator, comments) are left out.
export function splitDocuments(all: string): YamlDocument[] {
  const docs = parseAllDocuments(all);
  const list = Array.isArray(docs) ? docs : [];
  const out: YamlDocument[] = [];
  list.forEach((doc, i) => {
    const start = i === 0 ? 0 : (doc.range?.[0] ?? 0);
    const end = i + 1 < list.length ? (list[i + 1].range?.[0] ?? all.length) : all.length;
    const source = all.slice(start, end);
    if (doc.errors.length > 0) {
      out.push({ source, error: doc.errors[0].message, apiVersion: "", kind: "", namespace: "", name: "" });
      return;
    }
    const value = doc.toJS() as Record<string, unknown> | null | undefined;
    if (value === null || value === undefined) return;
    const metadata = (value?.metadata ?? {}) as Record<string, unknown>;
    out.push({
      source,
      content: doc.toString(),
      apiVersion: text(value?.apiVersion),
      kind: text(value?.kind),
      namespace: text(metadata.namespace),
      name: text(metadata.name),
    });
  });
  return out;
}

// What stays in the editor: the documents not yet created, as they were typed.
export function remainingText(docs: readonly YamlDocument[]): string {
  return docs
    .map((d) => d.source.replace(/^\s*---[^\n]*\n?/, "").replace(/\s+$/, ""))
    .join("\n---\n")
    .concat(docs.length > 0 ? "\n" : "");
}
