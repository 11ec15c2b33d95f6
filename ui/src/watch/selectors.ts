import type { FieldSelectorTerm, LabelSelector } from "./types";

// The namespace as start_watcher takes it: lower case, only a-z, 0-9 and "-",
// no "-" at either end.
export function normalizeNamespace(namespace: string | null | undefined): string {
  return (namespace ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9-]/g, "")
    .replace(/^-+|-+$/g, "");
}

// The namespaces to watch for a selection: [""] (all) when nothing is
// selected; else each distinct normalised name. A selection whose names all
// normalise to "" gives none: it watches nothing rather than every namespace.
export function watchedNamespaces(selected: readonly string[]): string[] {
  if (selected.length === 0) return [""];
  const names = new Set<string>();
  for (const ns of selected) {
    const normal = normalizeNamespace(ns);
    if (normal !== "") names.add(normal);
  }
  return [...names];
}

export function fieldSelectorText(terms: readonly FieldSelectorTerm[] | undefined): string {
  return (terms ?? []).map((t) => `${t.key}${t.op}${t.value}`).join(",");
}

export function labelSelectorText(selector: LabelSelector | undefined): string {
  const terms = Object.entries(selector?.matchLabels ?? {}).map(([key, value]) => `${key}=${value}`);
  for (const e of selector?.matchExpressions ?? []) {
    if (e.operator === "Exists") terms.push(e.key);
    else if (e.operator === "DoesNotExist") terms.push(`!${e.key}`);
    else terms.push(`${e.key} ${e.operator.toLowerCase()} (${(e.values ?? []).join(",")})`);
  }
  return terms.join(",");
}
