import { GENERIC_LIST, GENERIC_VIEW, KIND_ALIASES, VIEW_TABLE, type ViewEntry } from "./viewTable";

interface ResolvedView {
  view: string;
  // Chunk views are loaded the first time they are shown.
  entry: boolean;
  params: Record<string, string>;
}

export interface KindRef {
  apiVersion: string;
  kind: string;
}

function segments(pathname: string): string[] {
  return pathname.split("/").filter((s) => s !== "");
}

function decode(segment: string): string | undefined {
  try {
    return decodeURIComponent(segment);
  } catch {
    return undefined;
  }
}

// A query string as a map of keys to values; a key given twice keeps its last value.
export function queryMap(search: string): Record<string, string> {
  const query: Record<string, string> = {};
  for (const [k, v] of new URLSearchParams(search)) query[k] = v;
  return query;
}

export function splitQuery(path: string): { pathname: string; query: Record<string, string> } {
  const at = path.indexOf("?");
  const raw = at < 0 ? path : path.slice(0, at);
  return { pathname: raw.startsWith("/") ? raw : `/${raw}`, query: at >= 0 ? queryMap(path.slice(at + 1)) : {} };
}

const HELM_STORAGE_NAME = /^sh\.helm\.release\.v1\.(.+)\.v\d+$/;

// A Helm release addressed by the name of its storage secret reads as the release.
function helmRewrite(pathname: string): string | undefined {
  const s = segments(pathname);
  if (s.length !== 6 || s[0] !== "helm" || s[1] !== "v1" || s[2] !== "Release") return undefined;
  const m = HELM_STORAGE_NAME.exec(decode(s[5]) ?? "");
  if (!m) return undefined;
  return `/${[...s.slice(0, 5), encodeURIComponent(m[1])].join("/")}`;
}

// TCPRoute and TLSRoute at the experimental versions that clusters serve
// before v1: their paths reach the kinds' own views, which read the version served.
const EXPERIMENTAL_GATEWAY_KINDS = new Set(["TCPRoute", "TLSRoute"]);
function gatewayVersionRewrite(pathname: string): string | undefined {
  const s = segments(pathname);
  if (s.length < 3 || s[0] !== "gateway.networking.k8s.io" || !/^v1alpha\d+$/.test(s[1]) || !EXPERIMENTAL_GATEWAY_KINDS.has(s[2])) return undefined;
  return `/${[s[0], "v1", ...s.slice(2)].join("/")}`;
}

// Rewrites a path of the older forms ("/builtin/pod/...", "/custom/g/v1/namespaced/Kind/...").
export function rewriteOlderForm(pathname: string): string | undefined {
  let s = segments(pathname);
  if (s.length === 0) return undefined;
  let changed = false;
  if (s[0] === "custom" || s[0] === "builtin") {
    s = s.slice(1);
    changed = true;
  }
  const alias = s.length > 0 ? KIND_ALIASES[s[0].toLowerCase()] : undefined;
  if (alias) {
    s = [...alias, ...s.slice(1)];
    changed = true;
  }
  const namespaced = s.indexOf("namespaced");
  if (namespaced > 0) {
    s = [...s.slice(0, namespaced), ...s.slice(namespaced + 1)];
    changed = true;
  }
  const text = `/${s.join("/")}`;
  return helmRewrite(text) ?? (changed ? text : undefined);
}

function matchEntry(entry: ViewEntry, pathname: string): Record<string, string> | undefined {
  const want = segments(entry.pattern);
  const have = segments(pathname);
  if (want.length !== have.length) return undefined;
  const params: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    if (want[i].startsWith(":")) {
      const value = decode(have[i]);
      if (value === undefined) return undefined;
      params[want[i].slice(1)] = value;
    } else if (want[i] !== have[i]) return undefined;
  }
  return params;
}

function matchTable(pathname: string): { entry: ViewEntry; params: Record<string, string> } | undefined {
  for (const entry of VIEW_TABLE) {
    const params = matchEntry(entry, pathname);
    if (params) return { entry, params };
  }
  return undefined;
}

const VERSION = /^v\d+((alpha|beta)\d+)?$/;

interface GenericPath {
  group?: string;
  version: string;
  kind: string;
  context?: string;
  namespace?: string;
  name?: string;
}

// Any kind: [group segments] version Kind [context [namespace] name].
function parseGeneric(pathname: string): GenericPath | undefined {
  const s = segments(pathname);
  const v = s.findIndex((x) => VERSION.test(x));
  if (v < 0 || v + 1 >= s.length) return undefined;
  const rest = s.slice(v + 2).map(decode);
  if (rest.some((x) => x === undefined)) return undefined;
  const out: GenericPath = { version: s[v], kind: s[v + 1] };
  if (v > 0) out.group = s.slice(0, v).join("/");
  if (rest.length === 2) [out.context, out.name] = rest as string[];
  else if (rest.length === 3) [out.context, out.namespace, out.name] = rest as string[];
  else if (rest.length !== 0) return undefined;
  return out;
}

// The view of a tab path and its parameters, or undefined for "Nothing to see here.".
export function resolveTabPath(path: string): ResolvedView | undefined {
  const { pathname, query } = splitQuery(path);
  const older = rewriteOlderForm(pathname);
  const candidates = [helmRewrite(pathname), pathname, older, gatewayVersionRewrite(pathname)].filter((c): c is string => c !== undefined);
  for (const candidate of candidates) {
    const hit = matchTable(candidate);
    if (hit) return { view: hit.entry.view, entry: hit.entry.entry, params: { ...hit.params, ...query } };
  }
  const generic = parseGeneric(older ?? pathname);
  if (!generic) return undefined;
  const params: Record<string, string> = {};
  for (const [k, v] of Object.entries(generic)) if (v !== undefined) params[k] = v;
  return { view: generic.context === undefined ? GENERIC_LIST : GENERIC_VIEW, entry: false, params: { ...params, ...query } };
}

export function kindOfTabPath(path: string): KindRef | undefined {
  const { pathname } = splitQuery(path);
  const rewritten = rewriteOlderForm(pathname) ?? pathname;
  const hit = matchTable(rewritten);
  if (hit) {
    const fixed = segments(hit.entry.pattern).filter((s) => !s.startsWith(":"));
    if (fixed.length < 2) return undefined;
    return { apiVersion: fixed.slice(0, -1).join("/"), kind: fixed[fixed.length - 1] };
  }
  const g = parseGeneric(rewritten);
  if (!g) return undefined;
  return { apiVersion: g.group ? `${g.group}/${g.version}` : g.version, kind: g.kind };
}

// The tab path of one object (no leading "/"); only the context is encoded.
export function objectLink(context: string, apiVersion: string, kind: string, namespace: string, name: string, tab?: string): string {
  const parts = [apiVersion, kind, encodeURIComponent(context)];
  if (namespace) parts.push(namespace);
  parts.push(name);
  return parts.join("/") + (tab ? `?tab=${tab}` : "");
}

function encodeList(names: string[]): string {
  return names.map(encodeURIComponent).join(",");
}

export function withLeadingSlash(path: string): string {
  return path.startsWith("/") ? path : `/${path}`;
}

export function permalink(contexts: string[], namespaces: string[], tabPath: string): string {
  const ns = namespaces.length > 0 ? encodeList(namespaces) : "_";
  return `tessaryn://new_window/explore/${encodeList(contexts)}/${ns}${withLeadingSlash(tabPath)}`;
}

export function explorerUrl(contexts: string[], first?: { path?: string; namespaces?: string[] }): string {
  const query = new URLSearchParams();
  if (first?.namespaces && first.namespaces.length > 0) query.set("namespaces", first.namespaces.join(","));
  if (first?.path) query.set("path", first.path);
  const q = query.toString();
  return `/explore/${encodeList(contexts)}${q ? `?${q}` : ""}`;
}

// The `:contexts` segment of an explorer URL: names split at ",", empty ones dropped.
export function parseContextsSegment(segment: string): string[] {
  return (decode(segment) ?? segment).split(",").filter((c) => c !== "");
}

export function defaultTabPath(initialView?: string | null): string {
  if (initialView === "Deployments") return "apps/v1/Deployment";
  if (initialView === "Pods") return "v1/Pod";
  return "workload";
}

// The first tab of an explorer window, from the URL's query.
export function firstTabOf(query: { path?: string; namespaces?: string }, initialView?: string | null) {
  return {
    path: withLeadingSlash(query.path || defaultTabPath(initialView)),
    namespaces: query.namespaces ? query.namespaces.split(",").filter((n) => n !== "") : [],
  };
}
