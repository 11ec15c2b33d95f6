import type { DiskCache } from "./diskCache";

// Every key the UI keeps in the disk cache, local storage or session storage.

export const keys = {
  connectedContexts: "app.connected_contexts",
  zoom: "app.zoom",
  sidebarWidth: "app.sidebar.width",
  sidebarGroupExpanded: (label: string) => `app.sidebar.menu-group-${label}.expanded`,
  menuSettings: "app.menu.settings",
  favorites: "app.menu.favorites",
  contextSelectorViewMode: "app.context_selector.view_mode",
  metricsSettings: "app.metrics.settings",
  metadataExpanded: (name: string) => `app.metadata.${name}.expanded`,
  metadataPanelOpen: (kind: string) => `app.metadata.${kind}.panel.open`,
  compareIncludeMetadataAndStatus: "app.compare.include-metadata-and-status",
  compareOnlyShowDifferences: "app.compare.only-show-differences",
  terminalDockHeight: "app.terminal-dock.height",
  terminalShell: "app.terminal.shell",
  cronJobHumanSchedule: "app.cronjob.schedule_human_format",
  clusterOverviewThreshold: "cluster.overview.threshold",
  workloadsOverviewSettings: "workloads.overview.settings",
  logViewerProcessor: "logviewer.processor",
  logViewerTimestamp: "logviewer.timestamp",
  logViewerLineWrap: "logviewer.linewrap",
  logViewerHistogram: "logviewer.histogram",
  logViewerSearchMode: "logviewer.searchmode",
  logViewerRegex: "logviewer.regex",
  logViewerCaseSensitive: "logviewer.casesensitive",
  logViewerSince: "logviewer.since",
  portForwardOpenInBrowser: "PortForward.OpenInBrowser",
  portForwardLocalPort: (context: string, kind: string, namespace: string, name: string, port: number | string) =>
    `PortForward.${context}.${kind}.${namespace}.${name}.${port}.localPort`,
  podDebugProfile: (context: string) => `pod-debug-profile:${context}`,
  nodeDebugProfile: (context: string) => `node-debug-profile:${context}`,
  tableSort: (listId: string) => `table.${listId}.sort`.toLowerCase(),
  tableColumns: (listId: string) => `table.${listId}.columns`,
  contextNamespaces: (context: string) => `context.${context}.namespaces`,
  contextCurrentNamespaces: (context: string) => `context.${context}.current-namespaces`,
  contextCrds: (context: string) => `context.${context}.crds`,
  gatewayRoutesExpanded: (context: string, namespace: string, name: string) =>
    `gateway-routes.${context}.${namespace}.${name}.expanded`,
  updateSnoozeUntil: "tessaryn.update.snoozeUntil",
  namespaceResourcesExpanded: (context: string, namespace: string) => `namespace-resources.${context}.${namespace}.expanded`,
} as const;

export const localKeys = {
  logViewerContainers: "logviewer.containers",
  survey: (surveyId: string) => `tessaryn.survey.${surveyId}`,
} as const;

export const sessionKeys = {
  tableFilter: (tabId: string, listId: string) => `table.${tabId}.${listId}.filter`.toLowerCase(),
  tableFocusedRow: (tabId: string, listId: string) => `table.${tabId}.${listId}.focusedrow`.toLowerCase(),
} as const;

export const SIDEBAR_GROUPS_OPEN = ["Favorites", "Overview", "Cluster", "Workloads"];

function parse(raw: string | undefined): { ok: true; value: unknown } | { ok: false } {
  if (raw === undefined) return { ok: false };
  try {
    return { ok: true, value: JSON.parse(raw) };
  } catch {
    return { ok: false };
  }
}

function distinctNames(names: unknown[]): string[] {
  return [...new Set(names.filter((n): n is string => typeof n === "string" && n !== ""))];
}

export function readConnectedContexts(cache: DiskCache): string[] {
  const raw = cache.getItem(keys.connectedContexts);
  if (raw === undefined) return [];
  const p = parse(raw);
  if (!p.ok || !Array.isArray(p.value)) {
    void cache.removeItem(keys.connectedContexts);
    return [];
  }
  return distinctNames(p.value);
}

export function writeConnectedContexts(cache: DiskCache, names: string[]): Promise<void> {
  return cache.setItem(keys.connectedContexts, JSON.stringify(distinctNames(names)));
}

export function isUpdateSnoozed(cache: DiskCache, now: number): boolean {
  try {
    const until = Number(cache.getItem(keys.updateSnoozeUntil));
    return Number.isFinite(until) && until > now;
  } catch {
    return false;
  }
}

interface TableSort {
  by: string;
  dir: string;
}

export function readTableSort(cache: DiskCache, listId: string): TableSort | undefined {
  const p = parse(cache.getItem(keys.tableSort(listId)));
  if (!p.ok || typeof p.value !== "object" || p.value === null) return undefined;
  const v = p.value as Record<string, unknown>;
  return "by" in v && "dir" in v ? { by: String(v.by), dir: String(v.dir) } : undefined;
}

// A JSON entry that does not parse is removed and reads as nothing.
export function readJsonOrRemove<T>(cache: DiskCache, key: string): T | undefined {
  const raw = cache.getItem(key);
  if (raw === undefined) return undefined;
  const p = parse(raw);
  if (p.ok) return p.value as T;
  void cache.removeItem(key);
  return undefined;
}
