import fuzzysort from "fuzzysort";

export const PAGE_SIZE = 100;

export type DropdownEntry = { type: "all" } | { type: "matching"; names: string[] } | { type: "namespace"; name: string };

interface DropdownView {
  entries: DropdownEntry[];
  // Matches left out beyond the pages shown.
  more: number;
  // Typed text that matches nothing: Enter selects it as typed.
  noMatch: boolean;
}

// Names in score order. The library keeps only good scores and ten results by
// default: any match counts here and every match is kept.
export function fuzzyMatches(query: string, names: string[]): string[] {
  return fuzzysort.go(query, names, { threshold: 0, limit: 0 }).map((r) => r.target);
}

// What the drop-down lists: "All namespaces", the names selected when it
// opened first and then alphabetically; while typing "Select all matching"
// and the matches in score order. `pages` pages of a hundred.
export function dropdownView(known: string[], selectedAtOpen: string[], query: string, pages: number): DropdownView {
  const limit = PAGE_SIZE * Math.max(1, pages);
  const q = query.trim();
  if (q === "") {
    const chosen = new Set(selectedAtOpen);
    const names = [...selectedAtOpen.filter((n) => n !== ""), ...[...known].sort().filter((n) => !chosen.has(n))];
    const unique = [...new Set(names)];
    return {
      entries: [{ type: "all" }, ...unique.slice(0, limit).map((name): DropdownEntry => ({ type: "namespace", name }))],
      more: Math.max(0, unique.length - limit),
      noMatch: false,
    };
  }
  const matches = fuzzyMatches(q, known);
  if (matches.length === 0) return { entries: [], more: 0, noMatch: true };
  return {
    entries: [{ type: "matching", names: matches }, ...matches.slice(0, limit).map((name): DropdownEntry => ({ type: "namespace", name }))],
    more: Math.max(0, matches.length - limit),
    noMatch: false,
  };
}

// The input's text: the placeholder with no selection, the name with one, a count with more.
export function selectionLabel(selected: string[]): string {
  if (selected.length === 0) return "";
  if (selected.length === 1) return selected[0];
  return `${selected.length} namespaces`;
}
