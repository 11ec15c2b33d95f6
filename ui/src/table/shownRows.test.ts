import { createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { createRowStore } from "../watch/rowStore";
import type { Row } from "../watch/types";
import { filteredRows, type RowTest } from "./shownRows";

function row(uid: string, fields: Record<string, unknown> = {}): Row {
  return { context: "c", uid, name: uid, namespace: "", resourceVersion: "1", creationTimestamp: "", labels: {}, annotations: {}, ...fields };
}

// Seeded, so a failing batch can be replayed.
function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe("filtered rows", () => {
  it("equal the store's rows that pass, in its order, through random changes, sorts and tests", () => {
    const random = mulberry32(4711);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(random() * xs.length)];
    const tests: (RowTest | undefined)[] = [undefined, (r) => r.phase === "Running", (r) => Number(r.v) % 2 === 0, (r, key) => key.endsWith("7")];
    createRoot((dispose) => {
      const store = createRowStore({ by: "v", dir: "asc" });
      const [test, setTest] = createSignal<RowTest | undefined>(tests[1]);
      const shown = filteredRows(store, test);
      let version = 0;
      for (let batch = 0; batch < 200; batch++) {
        const roll = random();
        if (roll < 0.05) setTest(() => pick(tests));
        else if (roll < 0.1) store.sort(pick(["v", "name", "phase"]));
        else {
          // Mostly small batches; now and then one past the binary-search limit.
          const size = () => Math.floor(random() * (random() < 0.15 ? 240 : 10));
          const fresh = () => row(`u${Math.floor(random() * 300)}`, { v: Math.floor(random() * 6), phase: pick(["Running", "Pending"]), resourceVersion: String(++version) });
          store.applyChanges({ insert: Array.from({ length: size() }, fresh), upsert: Array.from({ length: size() }, fresh), remove: Array.from({ length: size() }, fresh) });
        }
        const t = test();
        const expected = t ? store.state.rows.filter((r) => t(r, `c\u0000${r.uid}`)) : store.state.rows;
        expect(shown.rows().map((r) => r.uid), `batch ${batch}`).toEqual(expected.map((r) => r.uid));
        expect(shown.count()).toBe(expected.length);
        expect(expected.map((r) => shown.indexOf(`c\u0000${r.uid}`))).toEqual(expected.map((_, i) => i));
        const hidden = store.state.rows.find((r) => !expected.includes(r));
        if (hidden) expect([shown.has(`c\u0000${hidden.uid}`), shown.indexOf(`c\u0000${hidden.uid}`)]).toEqual([false, -1]);
      }
      dispose();
    });
  }, 60_000);
});
