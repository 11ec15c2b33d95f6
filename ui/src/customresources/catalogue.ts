import type { DescriptorColumn } from "./columnValue";
import type { ResourceDescriptor, Scope } from "./descriptors";

// One custom kind as the definitions' list answers it, per API group.
interface CrdEntry {
  version: string;
  kind: string;
  scope: Scope;
  name: string;
  columns: DescriptorColumn[];
  iconUrl?: string;
}

export type CrdCatalogue = Record<string, CrdEntry[]>;

// A kind of the merged catalogue, with the context whose definition it came from.
export interface CustomKind extends CrdEntry {
  context: string;
}

export type CustomApiGroups = Record<string, CustomKind[]>;

export interface FoundKind {
  context: string;
  entry: CrdEntry;
  descriptor: ResourceDescriptor;
}

function isEntry(e: unknown): e is CrdEntry {
  const x = e as CrdEntry | null;
  return typeof x === "object" && x !== null && typeof x.kind === "string" && typeof x.version === "string";
}

// A stored or answered catalogue, or undefined when it is not one.
export function readCatalogue(value: unknown): CrdCatalogue | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const out: CrdCatalogue = {};
  for (const [group, entries] of Object.entries(value)) {
    if (!Array.isArray(entries)) return undefined;
    out[group] = entries.filter(isEntry).map((e) => ({ ...e, columns: Array.isArray(e.columns) ? e.columns : [] }));
  }
  return out;
}

// The catalogues of several contexts as one: a group not seen yet comes whole,
// else only its kinds of a kind and version not present yet; each group's
// kinds sorted by kind.
export function mergeCatalogues(answers: { context: string; catalogue: CrdCatalogue | undefined }[]): CustomApiGroups {
  const merged: CustomApiGroups = {};
  for (const { context, catalogue } of answers) {
    if (!catalogue) continue;
    for (const [group, entries] of Object.entries(catalogue)) {
      const known = (merged[group] ??= []);
      for (const e of entries) {
        if (!known.some((k) => k.kind === e.kind && k.version === e.version)) known.push({ ...e, context });
      }
    }
  }
  for (const kinds of Object.values(merged)) kinds.sort((a, b) => (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0));
  return merged;
}

export function descriptorOfKind(group: string, k: CrdEntry): ResourceDescriptor {
  return { apiGroup: group, version: k.version, kind: k.kind, scope: k.scope, columns: k.columns };
}

export function findKind(groups: CustomApiGroups, group: string, version: string, kind: string): FoundKind | undefined {
  const kinds = Object.hasOwn(groups, group) ? groups[group] : undefined;
  const hit = kinds?.find((k) => k.kind === kind && k.version === version);
  if (!hit) return undefined;
  const { context, ...entry } = hit;
  return { context, entry, descriptor: descriptorOfKind(group, entry) };
}
