import type { Row } from "../watch/types";
import { DEFAULT_WIDTH, type ColumnDef, type ColumnsDef, type VisibleColumn } from "./columns";

// How one column of a list is shown: its place, whether it is, its width.
interface ColumnSetting {
  order: number;
  visible: boolean;
  width: string;
}

export type ColumnSettings = Record<string, ColumnSetting>;

// Columns that always show: no checkbox turns them off.
export const FIXED_COLUMNS = new Set(["context", "namespace", "name"]);

// A stored width enters a style only as a number with a length unit.
export function validWidth(width: unknown): string | undefined {
  return typeof width === "string" && /^\d+(\.\d+)?(rem|em|px)$/.test(width.trim()) ? width.trim() : undefined;
}

const offered = (def: ColumnsDef) => Object.entries(def).filter(([, d]) => !d.hidden);

export function defaultSettings(def: ColumnsDef): ColumnSettings {
  return Object.fromEntries(offered(def).map(([key, d], order) => [key, { order, visible: true, width: validWidth(d.width) ?? DEFAULT_WIDTH }]));
}

// Orders become 0..n-1, keeping their sequence.
export function renumber(settings: ColumnSettings): ColumnSettings {
  const keys = Object.keys(settings).sort((a, b) => settings[a].order - settings[b].order);
  return Object.fromEntries(keys.map((key, order) => [key, { ...settings[key], order }]));
}

// Stored settings over the defaults; those of vanished columns dropped.
export function mergeSettings(def: ColumnsDef, stored: unknown): ColumnSettings {
  const merged = defaultSettings(def);
  if (stored && typeof stored === "object" && !Array.isArray(stored)) {
    for (const [key, value] of Object.entries(stored as Record<string, unknown>)) {
      if (!(key in merged) || !value || typeof value !== "object") continue;
      const v = value as Record<string, unknown>;
      const base = merged[key];
      merged[key] = {
        order: typeof v.order === "number" && Number.isFinite(v.order) ? v.order : base.order,
        visible: FIXED_COLUMNS.has(key) ? true : typeof v.visible === "boolean" ? v.visible : base.visible,
        width: validWidth(v.width) ?? base.width,
      };
    }
  }
  return renumber(merged);
}

// The column at `from` goes to the place of the one at `to`; those between shift by one.
export function moveColumn(settings: ColumnSettings, from: string, to: string): ColumnSettings {
  const keys = Object.keys(renumber(settings)).sort((a, b) => settings[a].order - settings[b].order);
  const a = keys.indexOf(from);
  const b = keys.indexOf(to);
  if (a < 0 || b < 0 || a === b) return settings;
  keys.splice(b, 0, ...keys.splice(a, 1));
  return Object.fromEntries(keys.map((key, order) => [key, { ...settings[key], order }]));
}

export function differsFromDefaults(def: ColumnsDef, settings: ColumnSettings): boolean {
  const defaults = defaultSettings(def);
  return Object.entries(settings).some(([key, s]) => {
    const d = defaults[key];
    return !d || d.order !== s.order || d.visible !== s.visible || d.width !== s.width;
  });
}

// Context over exactly one context and Namespace over exactly one namespace say nothing.
export const drawnOver = (key: string, contexts: number, namespaces: number) =>
  !(key === "context" && contexts === 1) && !(key === "namespace" && namespaces === 1);

// The columns drawn: in the settings' order and widths, invisible ones
// dropped, Context over exactly one context and Namespace over exactly one namespace too.
export function settingsColumns(def: ColumnsDef, settings: ColumnSettings, contexts: number, namespaces: number): VisibleColumn[] {
  return offered(def)
    // A column without a setting is one the settings have not taken in yet.
    .filter(([key]) => settings[key]?.visible === true)
    .filter(([key]) => drawnOver(key, contexts, namespaces))
    .map(([key, d]): VisibleColumn => ({ key, def: d, width: settings[key]?.width ?? validWidth(d.width) ?? DEFAULT_WIDTH }))
    .sort((a, b) => (settings[a.key]?.order ?? 0) - (settings[b.key]?.order ?? 0));
}

// A user column from the preferences: "{source}.{sourceName}" with its title.
export interface UserColumn {
  title: string;
  sourceName: string;
  source: "labels" | "annotations";
}

export const userColumnsKey = (apiVersion: string, kind: string) => `${apiVersion}.${kind}`;

export function userColumnsOf(customColumns: Record<string, unknown>, apiVersion: string, kind: string): Record<string, UserColumn> {
  const raw = customColumns[userColumnsKey(apiVersion, kind)];
  if (!raw || typeof raw !== "object") return {};
  const out: Record<string, UserColumn> = {};
  for (const [key, value] of Object.entries(raw as Record<string, unknown>)) {
    const v = value as Partial<UserColumn> | null;
    if (!v || (v.source !== "labels" && v.source !== "annotations") || typeof v.sourceName !== "string" || v.sourceName === "") continue;
    if (key !== `${v.source}.${v.sourceName}`) continue;
    out[key] = { source: v.source, sourceName: v.sourceName, title: typeof v.title === "string" && v.title !== "" ? v.title : v.sourceName };
  }
  return out;
}

// The kind's columns with the user's after its own, before Age.
export function withUserColumns(def: ColumnsDef, user: Record<string, UserColumn>): ColumnsDef {
  const entries = Object.entries(def);
  const cut = entries.findIndex(([key]) => key === "creationTimestamp");
  const at = cut < 0 ? entries.length : cut;
  const own: [string, ColumnDef][] = Object.entries(user).map(([key, c]) => [key, { title: c.title, width: DEFAULT_WIDTH, filterable: true }]);
  return Object.fromEntries([...entries.slice(0, at), ...own, ...entries.slice(at)]);
}

// Label or annotation keys of the rows, sorted.
export function sourceKeys(rows: Row[], source: "labels" | "annotations"): string[] {
  const keys = new Set<string>();
  for (const row of rows) for (const key of Object.keys(row[source] ?? {})) keys.add(key);
  return [...keys].sort();
}
