import type { Accessor } from "solid-js";
import type { CustomApiGroups } from "../customresources/catalogue";

export interface FavoriteScope {
  contexts: Accessor<string[]>;
  customApiGroups: Accessor<CustomApiGroups>;
}

const VERSION = /^v\d+((alpha|beta)\d+)?$/;

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// Whether a favourite fits the selected clusters: a path without a version
// always does; a kind's list unless its group is a known custom group that
// lacks that kind; an object only while its context is selected.
export function favoriteShown(path: string, scope: FavoriteScope): boolean {
  const s = path.split("?")[0].split("/").filter((x) => x !== "");
  const v = s.findIndex((x) => VERSION.test(x));
  if (v < 0) return true;
  const after = s.length - v - 1;
  if (after === 1) {
    const group = s.slice(0, v).join("/");
    const groups = scope.customApiGroups();
    if (!Object.hasOwn(groups, group)) return true;
    return groups[group].some((k) => k.kind === s[v + 1] && k.version === s[v]);
  }
  if (after >= 2) return scope.contexts().includes(decoded(s[v + 2]));
  return true;
}
