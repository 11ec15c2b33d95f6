// The contexts of the kubeconfig files as the UI shows them: the list without
// repeated names, its order, the title of a selection, tag groups and icons.

import type { ContextEntry } from "../command/wire";
export type { ContextEntry };

interface ContextsList {
  contexts: ContextEntry[];
  // One name per extra occurrence, in the order they were met.
  duplicates: string[];
}

// The first entry of a name wins; the list is then ordered by `extension.order`
// (a stable sort keeps the answer's order among equal orders).
export function contextsList(entries: ContextEntry[]): ContextsList {
  const seen = new Set<string>();
  const contexts: ContextEntry[] = [];
  const duplicates: string[] = [];
  for (const e of entries) {
    if (seen.has(e.name)) duplicates.push(e.name);
    else {
      seen.add(e.name);
      contexts.push(e);
    }
  }
  contexts.sort((a, b) => (a.extension?.order ?? 0) - (b.extension?.order ?? 0));
  return { contexts, duplicates };
}

function tagsOf(e: ContextEntry): string[] {
  return e.extension?.tags ?? [];
}

// One name: that name; several: the first tag of the first of them (in list
// order) that all carry; else "{n} contexts" for the names found in the list.
export function contextTitle(selected: string[], contexts: ContextEntry[]): string {
  if (selected.length === 1) return selected[0];
  const wanted = new Set(selected);
  const chosen = contexts.filter((c) => wanted.has(c.name));
  if (selected.length === 0) return `${chosen.length} contexts`;
  const first = chosen[0];
  const shared = first && chosen.length === wanted.size ? tagsOf(first).find((t) => chosen.every((c) => tagsOf(c).includes(t))) : undefined;
  return shared ?? `${chosen.length} contexts`;
}

interface TagGroup {
  tag: string;
  contexts: ContextEntry[];
}

// Tags in the order they are first met while walking the contexts and their tags.
export function tagGroups(contexts: ContextEntry[]): TagGroup[] {
  const groups = new Map<string, ContextEntry[]>();
  for (const c of contexts)
    for (const t of tagsOf(c)) {
      const members = groups.get(t) ?? [];
      if (!members.includes(c)) members.push(c);
      groups.set(t, members);
    }
  return [...groups].map(([tag, members]) => ({ tag, contexts: members }));
}

export type IconKind =
  | "azure"
  | "oracle"
  | "aws-light"
  | "aws-dark"
  | "minikube"
  | "digitalocean"
  | "google"
  | "orbstack"
  | "docker"
  | "kubernetes";

// Icon addresses the page may load: pictures the native side prepared, or https.
function usableIconUrl(url: string | null | undefined): string | undefined {
  if (!url) return undefined;
  if (/^data:image\//i.test(url) || /^https:\/\//i.test(url)) return url;
  return undefined;
}

export type ContextIcon = { url: string } | { kind: IconKind };

// The first rule that applies; a name outside the list gets the Kubernetes mark.
export function contextIconOf(entry: ContextEntry | undefined, theme: "dark" | "light"): ContextIcon {
  if (!entry) return { kind: "kubernetes" };
  const url = usableIconUrl(entry.extension?.icon_url);
  if (url) return { url };
  const { api_url: api = "", cluster = "", name = "", user = "" } = entry;
  if (api.includes("azmk8s.io")) return { kind: "azure" };
  if (entry.exec_command === "oci") return { kind: "oracle" };
  if (api.includes("eks.amazonaws.com")) return { kind: theme === "dark" ? "aws-dark" : "aws-light" };
  if (cluster.includes("minikube")) return { kind: "minikube" };
  if (api.includes("k8s.ondigitalocean.com")) return { kind: "digitalocean" };
  if ([cluster, name, user].some((s) => s.includes("gke"))) return { kind: "google" };
  if (name.includes("orbstack") || cluster.includes("orbstack")) return { kind: "orbstack" };
  if (name.includes("docker-desktop") || api.includes("kubernetes.docker.internal")) return { kind: "docker" };
  return { kind: "kubernetes" };
}
