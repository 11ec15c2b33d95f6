// Puts the drawn rows into their container in the order given, moving as few
// of them as it can: the rows that kept their order relative to each other
// (the longest run of them in the new order) stay where they are, the others
// are moved in or out. A scroll by a few rows, which hands the slots of the
// rows that left at one end to those that come in at the other, so moves
// only those few; a row moved in the page is laid out and styled anew.
export function createRowPlacer(parent: Element) {
  let placed: Element[] = [];
  return (next: readonly Element[]) => {
    const wanted = new Set(next);
    const kept: Element[] = [];
    for (const el of placed) {
      if (wanted.has(el)) kept.push(el);
      else el.remove();
    }
    const at = new Map<Element, number>();
    kept.forEach((el, i) => at.set(el, i));
    const stay = increasingRun(next.map((el) => at.get(el) ?? -1));
    // From the end, so that each row goes in before the one that follows it;
    // the rows are the last children of their container.
    let following: Element | null = null;
    for (let i = next.length - 1; i >= 0; i--) {
      const el = next[i];
      if (!stay.has(i)) parent.insertBefore(el, following);
      following = el;
    }
    placed = next.slice();
  };
}

// The places of a longest strictly increasing run of the non-negative values
// (negatives are rows new to the container, never part of it).
function increasingRun(values: readonly number[]): Set<number> {
  // tails[k]: the place of the smallest last value of a run of length k + 1.
  const tails: number[] = [];
  const before = new Array<number>(values.length).fill(-1);
  values.forEach((v, i) => {
    if (v < 0) return;
    let lo = 0;
    let hi = tails.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (values[tails[mid]] < v) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0) before[i] = tails[lo - 1];
    tails[lo] = i;
  });
  const run = new Set<number>();
  for (let i = tails.length ? tails[tails.length - 1] : -1; i >= 0; i = before[i]) run.add(i);
  return run;
}
