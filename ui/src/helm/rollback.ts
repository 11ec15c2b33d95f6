import { valuesText } from "./values";
import type { Row } from "../watch";

interface RollbackChoices {
  current: Row | undefined;
  candidates: Row[];
  // The revision the dialog starts on.
  initial: number | undefined;
}

const revisionOf = (r: Row) => (typeof r.revision === "number" ? r.revision : 0);

// Revisions newest first: the first is the release's current one, the others can be rolled back to.
export function rollbackChoices(rows: Row[], preset?: number): RollbackChoices {
  const sorted = [...rows].sort((a, b) => revisionOf(b) - revisionOf(a));
  const [current, ...candidates] = sorted;
  const presetRow = preset !== undefined ? candidates.find((r) => revisionOf(r) === preset) : undefined;
  return { current, candidates, initial: presetRow ? preset : candidates[0] ? revisionOf(candidates[0]) : undefined };
}

// The selection after ArrowUp (-1) or ArrowDown (+1), clamped to the candidates.
export function stepRevision(candidates: Row[], selected: number | undefined, step: 1 | -1): number | undefined {
  if (candidates.length === 0) return undefined;
  const at = candidates.findIndex((r) => revisionOf(r) === selected);
  const next = at < 0 ? 0 : Math.min(candidates.length - 1, Math.max(0, at + step));
  return revisionOf(candidates[next]);
}

interface FooterNote {
  revisions: string;
  chart?: { from: string; to: string };
}

export function footerNote(current: Row, selected: Row): FooterNote {
  const note: FooterNote = { revisions: `Revision ${revisionOf(current)} → ${revisionOf(selected)}` };
  if (current.chart !== selected.chart) note.chart = { from: String(current.chart), to: String(selected.chart) };
  return note;
}

type ValuesChange = { kind: "same"; text: string } | { kind: "diff"; original: string; modified: string };

export function valuesChange(current: Row, selected: Row): ValuesChange {
  const original = valuesText(current.config);
  const modified = valuesText(selected.config);
  if (original === modified) return { kind: "same", text: `Revisions ${revisionOf(current)} and ${revisionOf(selected)} were deployed with the same values.` };
  return { kind: "diff", original, modified };
}

export { revisionOf };
