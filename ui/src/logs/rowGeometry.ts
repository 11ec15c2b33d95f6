// The heights of a list's rows and the offsets they add up to. A list grows
// at its end or is replaced whole, so the offsets are running sums: adding
// rows extends them, and changed heights move the sums after the first of
// them, once, when an offset is next asked for.
export class RowGeometry {
  private heights: number[] = [];
  private tops: number[] = [0];
  private stale = Infinity;

  get count(): number {
    return this.heights.length;
  }

  reset(count: number, heightOf: (index: number) => number): void {
    this.heights = [];
    this.tops = [0];
    this.stale = Infinity;
    this.append(count, heightOf);
  }

  // Rows from the current count up to `count`.
  append(count: number, heightOf: (index: number) => number): void {
    this.settle();
    for (let i = this.heights.length; i < count; i++) {
      const h = heightOf(i);
      this.heights.push(h);
      this.tops.push(this.tops[i] + h);
    }
  }

  // True when the height changed.
  setHeight(index: number, px: number): boolean {
    if (index < 0 || index >= this.heights.length || Math.abs(this.heights[index] - px) < 0.5) return false;
    this.heights[index] = px;
    this.stale = Math.min(this.stale, index + 1);
    return true;
  }

  height(index: number): number {
    return this.heights[index] ?? 0;
  }

  // The offset of a row's top; `count` gives the total.
  top(index: number): number {
    this.settle();
    return this.tops[Math.max(0, Math.min(index, this.heights.length))];
  }

  total(): number {
    return this.top(this.heights.length);
  }

  // The row at offset `y`: the last whose top is at or above it.
  indexAt(y: number): number {
    this.settle();
    const n = this.heights.length;
    if (n === 0) return 0;
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.tops[mid] <= y) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  private settle(): void {
    const n = this.heights.length;
    for (let i = this.stale; i <= n; i++) this.tops[i] = this.tops[i - 1] + this.heights[i - 1];
    this.stale = Infinity;
  }
}

// The rows to render for a viewport from `top`, `height` pixels high: those it
// shows and `spare` more, split between both sides, those a side lacks going to
// the other (at the end of the list every spare row lies above).
export function rowWindow(g: RowGeometry, top: number, height: number, spare: number): [number, number] {
  const n = g.count;
  if (n === 0) return [0, -1];
  const first = g.indexAt(Math.max(0, top));
  const last = g.indexAt(Math.max(0, top + height - 0.5));
  let before = Math.floor(spare / 2);
  let after = spare - before;
  const room = n - 1 - last;
  if (after > room) [before, after] = [before + after - room, room];
  if (before > first) [before, after] = [first, Math.min(room, after + before - first)];
  return [first - before, last + after];
}
