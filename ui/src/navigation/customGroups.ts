import type { CustomApiGroups, CustomKind } from "../customresources/catalogue";

interface CustomNavKind {
  label: string;
  sublabel?: string;
  path: string;
  group: string;
  kind: CustomKind;
}

export interface CustomNavGroup {
  label: string;
  // The API groups whose kinds this group shows (for its icon).
  apiGroups: string[];
  kinds: CustomNavKind[];
  nested: CustomNavGroup[];
}

const ending = (group: string) => group.split(".").slice(-2).join(".");
const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function navKinds(group: string, kinds: CustomKind[]): CustomNavKind[] {
  const versions = new Map<string, number>();
  for (const k of kinds) versions.set(k.kind, (versions.get(k.kind) ?? 0) + 1);
  return [...kinds]
    .sort((a, b) => byText(a.kind, b.kind) || byText(a.version, b.version))
    .map((k) => ({
      label: k.kind,
      sublabel: (versions.get(k.kind) ?? 0) > 1 ? k.version : undefined,
      path: `${group}/${k.version}/${k.kind}`,
      group,
      kind: k,
    }));
}

// The custom kinds as the sidebar groups them: under the last two labels of
// their API group (the full group when no other group shares that ending),
// the kinds of the group of that name first, then one nested group per other
// API group. `filter` keeps the kinds whose name contains it, in any case.
export function customNavGroups(groups: CustomApiGroups, filter = ""): CustomNavGroup[] {
  const needle = filter.toLowerCase();
  const byEnding = new Map<string, string[]>();
  for (const g of Object.keys(groups)) byEnding.set(ending(g), [...(byEnding.get(ending(g)) ?? []), g]);
  const display = new Map<string, string[]>();
  for (const [end, members] of byEnding) {
    if (members.length === 1) display.set(members[0], members);
    else display.set(end, members);
  }
  const out: CustomNavGroup[] = [];
  for (const [name, members] of display) {
    const kindsOf = (g: string) => navKinds(g, groups[g].filter((k) => k.kind.toLowerCase().includes(needle)));
    const own = members.includes(name) ? kindsOf(name) : [];
    const nested = members
      .filter((g) => g !== name)
      .sort(byText)
      .map((g) => ({ label: g.slice(0, -(name.length + 1)), apiGroups: [g], kinds: kindsOf(g), nested: [] }))
      .filter((n) => n.kinds.length > 0);
    if (own.length === 0 && nested.length === 0) continue;
    out.push({ label: name, apiGroups: [...members].sort(byText), kinds: own, nested });
  }
  return out.sort((a, b) => byText(a.label, b.label));
}
