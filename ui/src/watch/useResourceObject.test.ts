import { createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import { identityConverter, registerRowConverter } from "./converters";
import { object, settle, watchTestBed, wire } from "./testSupport";
import type { ObjectRef } from "./types";
import { useResourceObject } from "./useResourceObject";

registerRowConverter("v1", "ServiceAccount", identityConverter);

const bed = watchTestBed();

const refTo = (name: string, namespace = "team-a"): ObjectRef => ({ context: "east", apiVersion: "v1", kind: "ServiceAccount", namespace, name });

function mount(first: ObjectRef | undefined, labelSelector?: string) {
  const [ref, setRef] = createSignal(first);
  const [sleeping, setSleeping] = createSignal(false);
  const page = createRoot((d) => {
    bed.mounted.push(d);
    return useResourceObject(ref, { labelSelector, isSleeping: sleeping, deps: bed.fake.deps(), cache: bed.cache });
  });
  return { page, setRef, setSleeping };
}

describe("useResourceObject", () => {
  it("shows the cached object at once and asks only for changes to it", async () => {
    bed.cache.add(object("east", "team-a", "sa", "u1", "4", { headers: { context: "east", extra: { x: 1 } } }));
    const { page } = mount(refTo("sa"), "app=web");
    await settle();
    expect(page.loading).toBe(false);
    expect(page.resource?.metadata?.uid).toBe("u1");
    expect(page.status).toBeUndefined();
    expect(bed.fake.starts()[0]).toMatchObject({
      context: "east", namespace: "team-a", uidMap: { u1: "4" }, fieldSelector: "metadata.name=sa", labelSelector: "app=web",
    });
  });

  it("follows applied, deleted and restarted events and marks the status", async () => {
    const { page } = mount(refTo("sa"));
    await settle();
    expect(page.loading).toBe(true);
    bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "team-a", "sa", "u1"))] });
    expect(page).toMatchObject({ loading: false, status: { connected: true } });
    expect(page.resource?.headers).toEqual({ context: "east" });
    bed.cache.setMetrics(refTo("sa"), { app: { cpuUsage: 1, memoryUsage: 2 } });
    bed.fake.send("east", { action: "applied", object: wire(object("east", "team-a", "sa", "u1", "2")) });
    expect(page.resource?.headers?.metrics).toEqual({ app: { cpuUsage: 1, memoryUsage: 2 } });
    expect(bed.cache.get(refTo("sa"))).toBe(page.resource);
    // An empty restart keeps the object shown.
    bed.fake.send("east", { action: "restarted", objects: [] });
    expect(page.resource?.metadata?.resourceVersion).toBe("2");
    bed.fake.send("east", { action: "error", code: 404, message: "gone" });
    expect(page.status).toEqual({ connected: false, error: true, code: 404, message: "gone" });
    bed.fake.send("east", { action: "deleted", namespace: "team-a", name: "sa", uid: "u1" });
    expect(page.status?.connected).toBe(true);
    expect(page.resource).toBeUndefined();
    expect(bed.cache.get(refTo("sa"))).toBeUndefined();
  });

  it.each([
    ["404: connected, shown as not found", { code: 404, message: "nope", log: false }, { connected: true, error: false }],
    ["another code: errored", { code: 500, message: "down", log: false }, { error: true, code: 500, message: "down" }],
    ["not a CommandError: code 0", "reset by peer", { error: true, code: 0, message: "reset by peer" }],
  ])("a failed start, %s, is not retried", async (_, failure, expected) => {
    bed.fake.failNext("east", failure);
    const { page } = mount(refTo("sa"));
    await settle();
    expect(page.loading).toBe(false);
    expect(page.status).toMatchObject(expected);
    await bed.fake.clock.advance(120_000);
    expect(bed.fake.starts()).toHaveLength(1);
  });

  it("moves to a new object: the previous watcher is aborted and only the newest start runs", async () => {
    bed.fake.holdAborts = true;
    const { setRef } = mount(refTo("a"));
    await settle();
    setRef(refTo("b"));
    setRef(refTo("c"));
    await settle();
    for (const release of bed.fake.heldAborts.splice(0)) release();
    await settle();
    expect(bed.fake.starts().map((s) => s.fieldSelector)).toEqual(["metadata.name=a", "metadata.name=c"]);
    // The start of "b" that gave up is aborted too.
    expect(bed.fake.aborted()).toEqual(["id1", "id2"]);
    expect(bed.fake.starts()[1].id).toBe("id3");
  });

  it("starts again on a sign-in of its errored context, on a reset, and on waking", async () => {
    bed.fake.failNext("east", { code: 9002, message: "no token", log: false });
    const { page, setSleeping } = mount(refTo("sa"));
    await settle();
    bed.fake.emit("tessaryn:signed-in", ["west"]);
    await settle();
    expect(bed.fake.starts()).toHaveLength(1);
    bed.fake.emit("tessaryn:signed-in", ["east"]);
    await settle();
    expect(bed.fake.starts()).toHaveLength(2);
    bed.fake.send("east", { action: "applied", object: wire(object("east", "team-a", "sa", "u1", "3")) });
    // Connected: a sign-in changes nothing now.
    bed.fake.emit("tessaryn:signed-in", ["east"]);
    bed.fake.emit("tessaryn:reset", null);
    await settle();
    expect(bed.fake.starts()).toHaveLength(3);
    expect(bed.fake.starts()[2].uidMap).toEqual({ u1: "3" });

    setSleeping(true);
    await settle();
    expect(bed.fake.aborted()).toEqual(bed.fake.starts().map((s) => s.id));
    bed.fake.emit("tessaryn:reset", null);
    await settle();
    expect(bed.fake.starts()).toHaveLength(3);
    expect(page.resource?.metadata?.name).toBe("sa");
    setSleeping(false);
    await settle();
    expect(bed.fake.starts()).toHaveLength(4);
    expect(page.loading).toBe(false);
  });
});
