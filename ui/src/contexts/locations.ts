import type { PreferencesContent } from "../preferences/content";
import type { ConfigLocation } from "../command/wire";
export type { ConfigLocation };

type SourceKind = "file" | "folder" | "variable";

export function sourceOf(loc: ConfigLocation): { kind: SourceKind; text: string } {
  const s = loc.source;
  if ("File" in s) return { kind: "file", text: s.File };
  if ("Dir" in s) return { kind: "folder", text: s.Dir };
  return { kind: "variable", text: s.EnvironmentVariable };
}

export function locationError(loc: ConfigLocation): string | undefined {
  return "Err" in loc.configs ? loc.configs.Err : undefined;
}

export function fileErrors(loc: ConfigLocation): string[] {
  return loc.errors ?? [];
}

export function contextCount(loc: ConfigLocation): number {
  if (!("Ok" in loc.configs)) return 0;
  return loc.configs.Ok.reduce((n, doc) => n + (doc.contexts?.length ?? 0), 0);
}

// The custom locations after a change, as the preference stores them: the
// non-default ones in list order, with `added` appended or `removed` (that
// very record, not another of the same path) left out.
export function customLocations(
  list: ConfigLocation[],
  change: { added?: ConfigLocation[]; removed?: ConfigLocation },
): NonNullable<PreferencesContent["kubeconfigs"]> {
  return [...list, ...(change.added ?? [])]
    .filter((loc) => !loc.is_default && loc !== change.removed)
    .map((loc) => ({ path: sourceOf(loc).text }));
}
