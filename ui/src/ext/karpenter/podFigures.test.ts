import { describe, expect, it } from "vitest";
import { countNodePods } from "../../kinds/node/counts";
import type { Row, WatchedObject } from "../../watch";
import { changedClaimFigures, createSettler, SETTLE_MS } from "./podFigures";

const pod = (name: string, node: string, cpu: string, daemon = false): { context: string; object: WatchedObject } => ({
  context: "k",
  object: {
    metadata: { name, namespace: "a", ...(daemon ? { ownerReferences: [{ kind: "DaemonSet", name: "ds", uid: "u" }] } : {}) },
    spec: { nodeName: node, containers: [{ resources: { requests: { cpu } } }] },
  } as WatchedObject,
});
const claimRow = (name: string, node: string, extra: Partial<Row> = {}): Row => ({ context: "k", name, namespace: "", uid: name, nodeName: node, cpuLimits: 2000, memoryLimits: 1024, ...extra }) as Row;

describe("claim pod figures", () => {
  it("sums the pods of each claim's node, DaemonSet pods in both counts", () => {
    const counts = countNodePods([pod("a", "n1", "500m"), pod("b", "n1", "250m", true), pod("c", "n2", "1")]);
    const changes = changedClaimFigures([claimRow("c1", "n1"), claimRow("c2", "")], counts);
    expect(changes).toEqual([
      { ref: { context: "k", apiVersion: "karpenter.sh/v1", kind: "NodeClaim", name: "c1" }, extra: { podCount: 2, daemonPodCount: 1, cpuRequests: 750, memoryRequests: 0, cpuAllocation: 0.375, memoryAllocation: 0 } },
    ]);
  });

  it("leaves claims whose figures are already shown", () => {
    const counts = countNodePods([pod("a", "n1", "500m")]);
    const shown = claimRow("c1", "n1", { podCount: 1, daemonPodCount: 0, cpuRequests: 500, memoryRequests: 0, cpuAllocation: 0.25, memoryAllocation: 0 });
    expect(changedClaimFigures([shown], counts)).toEqual([]);
  });
});

describe("settling", () => {
  function fakeClock() {
    let now = 0;
    const timers = new Map<number, { at: number; f: () => void }>();
    let next = 0;
    return {
      clock: { now: () => now, setTimeout: (f: () => void, ms: number) => (timers.set(++next, { at: now + ms, f }), next), clearTimeout: (h: unknown) => timers.delete(h as number) },
      advance(ms: number) {
        now += ms;
        for (const [id, t] of [...timers]) if (t.at <= now) (timers.delete(id), t.f());
      },
    };
  }

  it("sums at once the first time, then once changes have stopped for the delay drawn once", () => {
    const { clock, advance } = fakeClock();
    let runs = 0;
    const settler = createSettler(() => (runs++, true), clock, () => 1);
    expect(settler.delay).toBe(SETTLE_MS * 1.2);
    settler.changed();
    expect(runs).toBe(1);
    settler.changed();
    advance(2399);
    expect(runs).toBe(1);
    advance(1);
    expect(runs).toBe(2);
    expect(createSettler(() => true, clock, () => 0).delay).toBe(SETTLE_MS * 0.8);
  });

  it("under changes that never stop, sums one delay after the first change not yet summed", () => {
    const { clock, advance } = fakeClock();
    let runs = 0;
    const settler = createSettler(() => (runs++, true), clock, () => 0.5);
    settler.changed();
    // A change every 100 ms for ten delays: summed at once, then at 2100, 4100 ... 18100 ms.
    for (let t = 100; t <= 10 * SETTLE_MS; t += 100) {
      advance(100);
      settler.changed();
    }
    expect(runs).toBe(10);
  });

  it("keeps summing at once until the lists have loaded", () => {
    const { clock } = fakeClock();
    let loaded = false;
    let runs = 0;
    const settler = createSettler(() => (runs++, loaded), clock, () => 0.5);
    settler.changed();
    loaded = true;
    settler.changed();
    expect(runs).toBe(2);
  });
});
