import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { FLUSH_MS } from "../../watch/deps";
import { settle, watchTestBed } from "../../watch/testSupport";
import { useResourceList, type WatchEvent, type WatchedObject } from "../../watch";
import { RECOUNT_MS, useNodePodCounts } from "./podCounts";
import "./row";
import "../pod/row";

const bed = watchTestBed();

const node = (name: string): WatchedObject => ({ apiVersion: "v1", kind: "Node", metadata: { name, uid: name, resourceVersion: "1" }, status: { allocatable: { cpu: "4" } } });
const pod = (name: string, nodeName: string, rv = "1"): WatchedObject => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: "default", name, uid: name, resourceVersion: rv },
  spec: { nodeName, containers: [{ resources: { requests: { cpu: "1" } } }] },
  status: { phase: "Running" },
});

function mount() {
  const clock = bed.fake.clock;
  return createRoot((dispose) => {
    bed.mounted.push(dispose);
    const nodes = useResourceList("v1", "Node", {}, { contexts: () => ["k"], namespaces: () => [], deps: bed.fake.deps(), cache: bed.cache });
    const update = vi.spyOn(nodes, "updateExtra");
    useNodePodCounts(nodes, () => ["k"], undefined, {
      clock: { now: () => clock.now, setTimeout: (f, ms) => clock.setTimeout(f, ms), clearTimeout: (h) => clock.clearTimeout(h) },
      deps: bed.fake.deps(),
      cache: bed.cache,
    });
    return { nodes, update };
  });
}

const send = (kind: string, event: WatchEvent) => {
  const start = bed.fake.starts().filter((s) => s.kind === kind).at(-1)!;
  bed.fake.transport.send(start.channel, event);
};

describe("the node list's pod counts", () => {
  it("counts once both lists loaded, then at most every recount span, updating only changed nodes", async () => {
    const { nodes, update } = mount();
    await settle();
    expect(bed.fake.starts().find((s) => s.kind === "Pod")?.fieldSelector).toBe("status.phase!=Failed,status.phase!=Succeeded");
    send("Node", { action: "restarted", objects: [node("n1"), node("n2")] });
    send("Pod", { action: "restarted", objects: [pod("a", "n1")] });
    await bed.fake.clock.advance(FLUSH_MS);
    expect(update).toHaveBeenCalledTimes(1);
    const podCount = (name: string) => nodes.state.rows.find((r) => r.name === name)?.podCount;
    expect([podCount("n1"), podCount("n2")]).toEqual([1, 0]);

    // A burst of changes right after: one recount when the span is over, for n2 alone.
    send("Pod", { action: "applied", object: pod("b", "n2") });
    send("Pod", { action: "applied", object: pod("c", "n2") });
    await bed.fake.clock.advance(RECOUNT_MS / 2);
    expect(update).toHaveBeenCalledTimes(1);
    await bed.fake.clock.advance(RECOUNT_MS / 2);
    expect(update).toHaveBeenCalledTimes(2);
    expect(update.mock.calls[1][0].map((c) => c.ref.name)).toEqual(["n2"]);
    expect(podCount("n2")).toBe(2);

    // A change that moves no number updates nothing.
    send("Pod", { action: "applied", object: pod("c", "n2", "2") });
    await bed.fake.clock.advance(RECOUNT_MS);
    expect(update).toHaveBeenCalledTimes(2);
  });
});
