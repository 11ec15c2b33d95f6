export type Layout = "grid" | "list";

const GRID_COLUMNS = 3;

const STEPS: Record<string, Partial<Record<Layout, number>>> = {
  ArrowUp: { grid: -GRID_COLUMNS, list: -1 },
  ArrowDown: { grid: GRID_COLUMNS, list: 1 },
  PageUp: { list: -3 },
  PageDown: { list: 3 },
  ArrowLeft: { grid: -1 },
  ArrowRight: { grid: 1 },
};

export const MOVE_KEYS = Object.keys(STEPS);

// The entry focused after a move key; the first move focuses the first entry,
// moves stop at either end, and a key the layout does not use changes nothing.
export function movedFocus(focus: number | undefined, key: string, layout: Layout, count: number): number | undefined {
  const step = STEPS[key]?.[layout];
  if (step === undefined || count === 0) return focus;
  if (focus === undefined) return 0;
  return Math.min(count - 1, Math.max(0, focus + step));
}
