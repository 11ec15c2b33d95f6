import { createComputed, createRoot } from "solid-js";
import { unwrap } from "solid-js/store";
import { describe, expect, it } from "vitest";
import { compareValues, rowComparator } from "./compare";
import { createRowStore, type RowChanges, type RowDelta } from "./rowStore";
import type { Row, SortOrder } from "./types";

function row(context: string, uid: string, fields: Record<string, unknown> = {}): Row {
  return { context, uid, name: uid, namespace: "", resourceVersion: "1", creationTimestamp: "", labels: {}, annotations: {}, ...fields };
}

const plain = (rows: Row[]) => rows.map((r) => ({ ...unwrap(r) }));

// Seeded, so a failing batch can be replayed.
function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The same rules written plainly: every batch ends in one stable full sort of
// [re-inserts newest first, the rows that stayed, the inserts].
class Model {
  rows: Row[] = [];
  constructor(public order: SortOrder) {}

  apply({ insert = [], remove = [], upsert = [], force = false }: RowChanges) {
    const key = (r: Row) => JSON.stringify([r.context, r.uid]);
    const compare = rowComparator(this.order);
    const find = (k: string) => this.rows.find((r) => key(r) === k);
    const inserts = new Map<string, Row>();
    const reinserts = new Map<string, Row>();
    const leaving = new Set<string>();
    const updates = new Map<string, Row>();
    for (const r of insert) if (!find(key(r))) inserts.set(key(r), r);
    for (const r of remove) {
      if (find(key(r))) leaving.add(key(r));
      else inserts.delete(key(r));
    }
    for (const r of upsert) {
      const k = key(r);
      const stored = find(k);
      if (!stored) {
        const pending = inserts.get(k);
        if (!pending) reinserts.set(k, r);
        else if (force || pending.resourceVersion !== r.resourceVersion) {
          if (compare(pending, r) === 0) inserts.set(k, r);
          else {
            inserts.delete(k);
            reinserts.set(k, r);
          }
        }
      } else if (leaving.has(k)) reinserts.set(k, r);
      else if (force || (updates.get(k) ?? stored).resourceVersion !== r.resourceVersion) {
        if (compare(stored, r) === 0) updates.set(k, r);
        else {
          updates.delete(k);
          leaving.add(k);
          reinserts.set(k, r);
        }
      }
    }
    const stayed = this.rows.filter((r) => !leaving.has(key(r))).map((r) => updates.get(key(r)) ?? r);
    this.rows = [...[...reinserts.values()].reverse(), ...stayed, ...inserts.values()].sort(compare);
  }

  sort(by: string) {
    this.order = by === this.order.by ? { by, dir: this.order.dir === "asc" ? "desc" : "asc" } : { by, dir: this.order.dir };
    this.rows = [...this.rows].sort(rowComparator(this.order));
  }
}

describe("RowStore", () => {
  it("matches the plain model under random batches of mixed values", () => {
    const random = mulberry32(20261215);
    const pick = <T,>(xs: readonly T[]) => xs[Math.floor(random() * xs.length)];
    const values = [undefined, "", NaN, null, 0, 1, -2, 10, 1.5, "a", "b", "B", "10", "9", true, false, { x: 1 }, ["a"]];
    const names = ["pod-1", "pod-01", "pod-2", "pod-10", "Pod-2", "pód-2", "", "a"];
    const columns = ["name", "v", "labels.app", "missing"];
    const uids = Array.from({ length: 400 }, (_, i) => `u${i}`);
    const fresh = () => {
      const fields: Record<string, unknown> = { name: pick(names), resourceVersion: pick(["1", "2"]) };
      const v = pick(values);
      if (v !== undefined || random() < 0.5) fields.v = v;
      if (random() < 0.7) fields.labels = { app: pick(["web", "db", "", "10", "9"]) };
      return row(pick(["east", "west"]), pick(uids), fields);
    };

    createRoot((dispose) => {
      const store = createRowStore({ by: "v", dir: "asc" });
      const model = new Model({ by: "v", dir: "asc" });
      let sizes = 0;
      for (let batch = 0; batch < 300; batch++) {
        if (random() < 0.1) {
          const by = pick(columns);
          store.sort(by);
          model.sort(by);
        } else {
          // Small batches most of the time; every few a large one crosses the 100-thresholds.
          const size = () => Math.floor(random() * (random() < 0.2 ? 260 : 12));
          const storedRows = model.rows;
          const changes: RowChanges = {
            insert: Array.from({ length: size() }, fresh),
            remove: Array.from({ length: size() }, () => (storedRows.length && random() < 0.8 ? { ...pick(storedRows) } : fresh())),
            upsert: Array.from({ length: size() }, () => {
              if (!storedRows.length || random() < 0.3) return fresh();
              const base = pick(storedRows);
              const change = random();
              if (change < 0.3) return { ...base };
              if (change < 0.6) return { ...base, resourceVersion: String(Number(base.resourceVersion) + 1) };
              return { ...base, resourceVersion: `${base.resourceVersion}x`, v: pick(values), name: pick(names) };
            }),
            force: random() < 0.3,
          };
          sizes = Math.max(sizes, changes.insert!.length, changes.upsert!.length);
          store.applyChanges(changes);
          model.apply(changes);
        }
        expect(store.state.sort).toEqual(model.order);
        expect(plain(store.state.rows), `batch ${batch}`).toEqual(model.rows.map((r) => ({ ...r })));
        // Every row is found at its place by key, among many that sort equal too.
        const places = store.state.rows.map((r) => store.indexOf(`${r.context}\u0000${r.uid}`));
        expect(places, `batch ${batch}`).toEqual(store.state.rows.map((_, i) => i));
      }
      expect(sizes).toBeGreaterThan(100);
      dispose();
    });
  }, 60_000);

  it("orders absent and empty values before numbers before texts, NaN as absent", () => {
    const values = [5, "b", undefined, NaN, "", -1, "10", { a: 1 }, 2];
    const rows = values.map((v, i) => row("c", `u${i}`, v === undefined ? {} : { v }));
    const sorted = rows.sort(rowComparator({ by: "v", dir: "asc" })).map((r) => r.v);
    expect(sorted.slice(0, 3).every((v) => v === undefined || v === "" || Number.isNaN(v))).toBe(true);
    expect(sorted.slice(3)).toEqual([-1, 2, 5, "10", "b", { a: 1 }]);
    expect(compareValues(NaN, undefined)).toBe(0);
  });

  it("sorts names naturally, telling case and accents apart", () => {
    const order = (by: SortOrder) => ["pod-10", "pod-9", "Pod-9", "pód-9", "pod-1"].map((n) => row("c", n, { name: n })).sort(rowComparator(by)).map((r) => r.name);
    expect(order({ by: "name", dir: "asc" })).toEqual(["pod-1", "pod-9", "Pod-9", "pód-9", "pod-10"]);
    expect(order({ by: "name", dir: "desc" })).toEqual(["pod-10", "pód-9", "Pod-9", "pod-9", "pod-1"]);
  });

  it("removes the right row among many that sort equal", () => {
    createRoot((dispose) => {
      const store = createRowStore({ by: "v", dir: "asc" });
      const rows = Array.from({ length: 50 }, (_, i) => row("c", `u${i}`, { v: i % 3 === 0 ? 7 : "x" }));
      store.applyChanges({ insert: rows });
      store.applyChanges({ remove: [rows[27], rows[3]] });
      expect(store.state.rows.map((r) => r.uid)).not.toContain("u27");
      expect(store.state.rows.map((r) => r.uid)).not.toContain("u3");
      expect(store.state.rows).toHaveLength(48);
      dispose();
    });
  });

  it("updates a row in place without republishing the list, and flushes in one batch", () => {
    createRoot((dispose) => {
      const store = createRowStore({ by: "name", dir: "asc" });
      store.applyChanges({ insert: [row("c", "a", { phase: "Pending" }), row("c", "b")] });
      const first = store.state.rows[0];
      let listRuns = 0;
      let cellRuns = 0;
      createComputed(() => {
        void store.state.rows;
        listRuns++;
      });
      createComputed(() => {
        void first.phase;
        cellRuns++;
      });
      store.applyChanges({ upsert: [row("c", "a", { resourceVersion: "2", phase: "Running" })] });
      expect([listRuns, cellRuns]).toEqual([1, 2]);
      expect(store.state.rows[0]).toBe(first);
      expect(first.phase).toBe("Running");

      // Unchanged resourceVersion without force changes nothing; the same with force does.
      store.applyChanges({ upsert: [row("c", "a", { resourceVersion: "2", phase: "Gone" })] });
      expect(first.phase).toBe("Running");
      store.applyChanges({ upsert: [row("c", "a", { resourceVersion: "2" })], force: true });
      expect("phase" in first).toBe(false);

      // A move keeps the row's store and repaints the list once.
      store.applyChanges({ upsert: [row("c", "a", { resourceVersion: "3", name: "z" })], insert: [row("c", "m")] });
      expect(store.state.rows.map((r) => r.uid)).toEqual(["b", "m", "a"]);
      expect(store.state.rows[2]).toBe(first);
      expect(listRuns).toBe(2);
      dispose();
    });
  });

  it("copies metrics onto stored rows only, and toggles or keeps the direction", () => {
    createRoot((dispose) => {
      const store = createRowStore({ by: "name", dir: "asc" });
      store.applyChanges({ insert: [row("c", "a", { cpuUsage: 5 }), row("c", "b", { cpuUsage: 1 })] });
      store.updateMetrics([row("c", "a", { cpuUsage: 0, memoryUsage: 9 }), row("d", "a", { cpuUsage: 99 })]);
      expect(plain(store.state.rows).map((r) => [r.uid, r.cpuUsage, r.memoryUsage])).toEqual([["a", 0, 9], ["b", 1, undefined]]);
      store.sort("cpuUsage");
      expect(store.state.sort).toEqual({ by: "cpuUsage", dir: "asc" });
      store.sort("cpuUsage");
      expect(store.state.sort).toEqual({ by: "cpuUsage", dir: "desc" });
      expect(store.state.rows.map((r) => r.uid)).toEqual(["b", "a"]);
      // New usages of a list sorted by one sort it again in the same change: readers hear of one reorder.
      const deltas: RowDelta[] = [];
      store.listen((d) => deltas.push(d));
      store.updateMetrics([row("c", "a", { cpuUsage: 7 }), row("c", "b", { cpuUsage: 0 })], true);
      expect([store.state.rows.map((r) => r.uid), deltas.map((d) => d.reordered)]).toEqual([["a", "b"], [true]]);
      store.reset();
      expect(store.state.rows).toEqual([]);
      dispose();
    });
  });

  it("shows a row's new usages to the readers of its fields, from a refresh and from a watch update", () => {
    createRoot((dispose) => {
      const store = createRowStore({ by: "name", dir: "asc" });
      store.applyChanges({ insert: [row("c", "a", { cpuUsage: 5, memoryUsage: 1 }), row("c", "b")] });
      const [a, b] = store.state.rows;
      const seen: unknown[][] = [];
      createComputed(() => seen.push([a.cpuUsage, a.memoryUsage, b.cpuUsage]));
      store.updateMetrics([row("c", "a", { cpuUsage: 6, memoryUsage: 2 })]);
      store.applyChanges({ upsert: [row("c", "a", { resourceVersion: "2", cpuUsage: 7, phase: "Running" })] });
      store.updateMetrics([row("c", "b", { cpuUsage: 3, memoryUsage: 4 })], true);
      // The same usages again: no reader runs.
      store.updateMetrics([row("c", "b", { cpuUsage: 3, memoryUsage: 4 })]);
      expect(seen).toEqual([
        [5, 1, undefined],
        [6, 2, undefined],
        [7, undefined, undefined],
        [7, undefined, 3],
      ]);
      // Copies and plain reads of the rows carry them like any field.
      expect([{ ...a }, unwrap(b)]).toMatchObject([
        { cpuUsage: 7, phase: "Running" },
        { cpuUsage: 3, memoryUsage: 4 },
      ]);
      expect(JSON.parse(JSON.stringify(b))).toMatchObject({ uid: "b", cpuUsage: 3, memoryUsage: 4 });

      // Places found by usage subscribe to nothing, neither do the changes.
      store.sort("cpuUsage");
      let placed = 0;
      createComputed(() => {
        store.indexOf("c\u0000a");
        store.compareRows(a, b);
        store.applyChanges({ insert: [row("c", "n", { cpuUsage: 5 })] });
        placed++;
      });
      store.updateMetrics([row("c", "a", { cpuUsage: 1 })], true);
      expect([placed, store.state.rows.map((r) => r.uid)]).toEqual([1, ["a", "b", "n"]]);
      dispose();
    });
  });

  it("tells its readers of every change, the rows' readers only of rows that come, go or move", () => {
    createRoot((dispose) => {
      const store = createRowStore({ by: "name", dir: "asc" });
      const deltas: RowDelta[] = [];
      store.listen((d) => deltas.push(d));
      let versions = 0;
      let lists = 0;
      createComputed(() => {
        void store.state.version;
        versions++;
      });
      createComputed(() => {
        void store.state.rows;
        lists++;
      });
      const a = row("c", "a", { phase: "Pending" });
      store.applyChanges({ insert: [a, row("c", "b")] });
      const names = (rows: Row[]) => rows.map((r) => r.uid);
      expect([versions, lists]).toEqual([2, 2]);
      expect(names(deltas[0].placed)).toEqual(["a", "b"]);

      const rows = store.state.rows;
      store.applyChanges({ upsert: [{ ...a, resourceVersion: "2", phase: "Running" }] });
      store.updateMetrics([{ ...a, cpuUsage: 0.5 }]);
      // The same version again changes nothing and says nothing.
      store.applyChanges({ upsert: [{ ...a, resourceVersion: "2", phase: "Gone" }] });
      expect([versions, lists]).toEqual([4, 2]);
      expect(store.state.rows).toBe(rows);
      expect(deltas.slice(1).map((d) => names(d.updated))).toEqual([["a"], ["a"]]);

      // A move is a removal and a placement of the same row; a removal of another.
      store.applyChanges({ upsert: [{ ...a, resourceVersion: "3", name: "z" }], remove: [row("c", "b")] });
      expect(deltas[3]).toMatchObject({ reordered: false, updated: [] });
      expect([names(deltas[3].removed).sort(), names(deltas[3].placed)]).toEqual([["a", "b"], ["a"]]);
      expect([store.get("c\u0000a"), store.get("c\u0000b")]).toEqual([store.state.rows[0], undefined]);
      expect([store.indexOf("c\u0000a"), store.indexOf("c\u0000b")]).toEqual([0, -1]);
      store.sort("name");
      store.reset();
      expect(deltas.slice(4).map((d) => d.reordered)).toEqual([true, true]);
      expect([versions, lists]).toEqual([7, 5]);
      dispose();
    });
  });
});
