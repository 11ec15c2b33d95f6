import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { identityConverter, registerRowConverter } from "./converters";
import { LIST_FLUSH } from "./flushTiming";
import { object, settle, watchTestBed, wire } from "./testSupport";
import type { LabelSelector } from "./types";
import { useResourceList, type ResourceListOptions } from "./useResourceList";

registerRowConverter("v1", "ServiceAccount", (base, o) => ({ ...base, extra: o.headers?.extra }));
registerRowConverter("v1", "Pod", identityConverter);

const bed = watchTestBed();

type Extra = Partial<ResourceListOptions> & { kind?: string };

// A list over the given contexts and namespaces, with signals to change them.
function mount(contexts: string[], namespaces: string[] = [], extra: Extra = {}) {
  const [ctxs, setContexts] = createSignal(contexts);
  const [nss, setNamespaces] = createSignal(namespaces);
  const [sleeping, setSleeping] = createSignal(false);
  let dispose!: () => void;
  const list = createRoot((d) => {
    dispose = d;
    bed.mounted.push(d);
    return useResourceList("v1", extra.kind ?? "ServiceAccount", { name: { title: "Name" } }, {
      contexts: ctxs,
      namespaces: nss,
      isSleeping: sleeping,
      deps: bed.fake.deps(),
      cache: bed.cache,
      ...extra,
    });
  });
  return { list, setContexts, setNamespaces, setSleeping, dispose };
}

const names = (rows: readonly { context: string; name: string }[]) => rows.map((r) => `${r.context}/${r.name}`);
const pairs = () => bed.fake.starts().map((s) => `${s.context}:${s.namespace}`);
const err = (code: number, message = `failed ${code}`) => ({ code, message, log: false });

describe("starting", () => {
  it.each([
    ["each namespace on each context", ["team-a", "team-b"], ["east:team-a", "east:team-b", "west:team-a", "west:team-b"]],
    ["no selection: every namespace", [], ["east:", "west:"]],
    ["names that normalise alike: one pair", ["Team-A", "team-a", "-team-a!"], ["east:team-a", "west:team-a"]],
    ["a name that normalises to nothing watches nothing", ["!!!"], []],
  ])("%s", async (_, namespaces, expected) => {
    const { list, dispose } = mount(["east", "west"], namespaces);
    await settle();
    expect(pairs()).toEqual(expected);
    // Nothing to watch is not an error and not a spinner.
    if (expected.length === 0) expect(list.status).toMatchObject({ loading: false, erroredCount: 0, connectedCount: 2 });
    dispose();
  });

  it("never shows every namespace's cached rows for a selection that normalises to nothing", async () => {
    bed.cache.add(object("east", "team-a", "sa", "u1"));
    const { list, dispose } = mount(["east"], ["***"]);
    await settle();
    expect(list.state.rows).toEqual([]);
    dispose();
  });

  it("sends the selector texts and an operation id per pair", async () => {
    const labelSelector: LabelSelector = {
      matchLabels: { app: "web", tier: "front" },
      matchExpressions: [
        { key: "env", operator: "In", values: ["prod", "dev"] },
        { key: "canary", operator: "Exists" },
        { key: "legacy", operator: "DoesNotExist" },
        { key: "zone", operator: "NotIn", values: ["a"] },
      ],
    };
    const fieldSelector = [
      { key: "metadata.name", op: "=", value: "x" },
      { key: "status.phase", op: "!=", value: "Done" },
    ];
    const { dispose } = mount(["east"], [], { labelSelector, fieldSelector });
    await settle();
    expect(bed.fake.starts()[0]).toMatchObject({
      id: "id2",
      labelSelector: "app=web,tier=front,env in (prod,dev),canary,!legacy,zone notin (a)",
      fieldSelector: "metadata.name=x,status.phase!=Done",
      apiVersion: "v1",
      kind: "ServiceAccount",
    });
    dispose();
  });

  it("shows cached rows at once and sends their uids per pair", async () => {
    bed.cache.add(object("east", "team-a", "a1", "u1", "7"));
    bed.cache.add(object("east", "team-b", "b1", "u2", "8"));
    bed.cache.add(object("west", "team-a", "a2", "u3", "9"));
    const { list, dispose } = mount(["east", "west"], ["team-a", "team-b"]);
    await settle();
    expect(names(list.state.rows)).toEqual(["east/a1", "west/a2", "east/b1"]);
    expect(list.status.loading).toBe(false);
    expect(Object.fromEntries(bed.fake.starts().map((s) => [`${s.context}:${s.namespace}`, s.uidMap]))).toEqual({
      "east:team-a": { u1: "7" },
      "east:team-b": { u2: "8" },
      "west:team-a": { u3: "9" },
      "west:team-b": {},
    });
    dispose();
  });

  it("lets only the newest start register its watchers", async () => {
    bed.fake.holdAborts = true;
    const { list, setNamespaces, dispose } = mount(["east"]);
    await settle();
    expect(pairs()).toEqual(["east:"]);
    setNamespaces(["team-a"]);
    await settle();
    setNamespaces(["team-b"]);
    await settle();
    // Both later starts wait on the first one's abort; the older of them must give up.
    for (const release of bed.fake.heldAborts.splice(0)) release();
    await settle();
    for (const release of bed.fake.heldAborts.splice(0)) release();
    await settle();
    expect(pairs()).toEqual(["east:", "east:team-b"]);
    bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "team-b", "b", "u1"))] });
    await bed.fake.clock.advance(50);
    expect(names(list.state.rows)).toEqual(["east/b"]);
    dispose();
  });

  it("aborts every watcher when the contexts empty and when the list goes away", async () => {
    const { setContexts, dispose } = mount(["east", "west"]);
    await settle();
    setContexts([]);
    await settle();
    expect(bed.fake.aborted()).toEqual(["id2", "id3"]);
    setContexts(["east"]);
    await settle();
    dispose();
    await settle();
    expect(bed.fake.aborted()).toEqual(["id2", "id3", "id5"]);
    expect(bed.fake.clock.pending()).toBe(0);
  });
});

describe("events", () => {
  it("applies queued changes together 50 ms after the first one", async () => {
    const { list, dispose } = mount(["east"]);
    await settle();
    bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "ns", "a", "u1")), wire(object("east", "ns", "b", "u2"))] });
    await bed.fake.clock.advance(30);
    expect(list.status.perContext.east).toBeUndefined();
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "c", "u3")) });
    await bed.fake.clock.advance(19);
    expect(list.state.rows).toEqual([]);
    await bed.fake.clock.advance(1);
    expect(names(list.state.rows)).toEqual(["east/a", "east/b", "east/c"]);
    expect(list.status).toMatchObject({ loading: false, connectedCount: 1 });
    dispose();
  });

  it("times each flush as a user-timing measure and leaves no entries behind", async () => {
    const measured: { name: string; detail: unknown; duration: number }[] = [];
    const original = performance.measure.bind(performance);
    const measure = vi.spyOn(performance, "measure").mockImplementation((name, options) => {
      const entry = original(name, options as PerformanceMeasureOptions);
      measured.push({ name, detail: entry.detail, duration: entry.duration });
      return entry;
    });
    try {
      const { list, dispose } = mount(["east"]);
      await settle();
      bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "ns", "a", "u1")), wire(object("east", "ns", "b", "u2"))] });
      bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "c", "u3")) });
      await bed.fake.clock.advance(50);
      expect(list.state.rows).toHaveLength(3);
      expect(measured).toEqual([{ name: LIST_FLUSH, detail: { kind: "ServiceAccount", changes: 3 }, duration: expect.any(Number) }]);
      expect(performance.getEntriesByName(LIST_FLUSH)).toEqual([]);
      expect(performance.getEntriesByType("mark").filter((m) => m.name.startsWith(LIST_FLUSH))).toEqual([]);
      dispose();
    } finally {
      measure.mockRestore();
    }
  });

  it("follows deletes by name or uid and replaces a row recreated under its name", async () => {
    const { list, dispose } = mount(["east"]);
    await settle();
    bed.fake.send("east", { action: "restarted", objects: ["a", "b", "c"].map((n, i) => wire(object("east", "ns", n, `u${i}`))) });
    await bed.fake.clock.advance(50);
    bed.fake.send("east", { action: "deleted", namespace: "ns", name: "a", uid: "u0" });
    bed.fake.send("east", { action: "deleted", namespace: null, name: null, uid: "u1" });
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "c", "u9", "5")) });
    await bed.fake.clock.advance(50);
    expect(list.state.rows.map((r) => [r.name, r.uid])).toEqual([["c", "u9"]]);
    expect(bed.cache.removeByUID("east", "v1", "ServiceAccount", "u2")).toBeUndefined();
    dispose();
  });

  it("keeps an object's headers across updates and runs the converter again on updateExtra", async () => {
    const { list, dispose } = mount(["east"]);
    await settle();
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "a", "u1")) });
    await bed.fake.clock.advance(50);
    const ref = { context: "east", apiVersion: "v1", kind: "ServiceAccount", namespace: "ns", name: "a" };
    list.updateExtra([{ ref, extra: { ready: 1 } }]);
    expect(list.state.rows[0].extra).toEqual({ ready: 1 });
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "a", "u1", "2")) });
    await bed.fake.clock.advance(50);
    expect(list.state.rows[0]).toMatchObject({ resourceVersion: "2", extra: { ready: 1 } });
    expect(bed.cache.get(ref)?.headers).toEqual({ context: "east", extra: { ready: 1 } });
    dispose();
  });

  it("drops a row the custom filter stops taking", async () => {
    const { list, dispose } = mount(["east"], [], { customFilter: (r) => r.resourceVersion !== "2" });
    await settle();
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "a", "u1")) });
    await bed.fake.clock.advance(50);
    bed.fake.send("east", { action: "applied", object: wire(object("east", "ns", "a", "u1", "2")) });
    await bed.fake.clock.advance(50);
    expect(list.state.rows).toEqual([]);
    dispose();
  });

  it("marks contexts by error events without retrying, 404 as connected", async () => {
    const { list, dispose } = mount(["east", "west"]);
    await settle();
    bed.fake.send("east", { action: "error", code: 500, message: "down" });
    bed.fake.send("west", { action: "error", code: 404, message: "gone" });
    expect(list.status).toMatchObject({ loading: false, connectedCount: 1, erroredCount: 1 });
    expect(list.status.perContext.east).toEqual({ connected: false, error: true, code: 500, message: "down" });
    bed.fake.send("east", { action: "connected" });
    expect(list.status).toMatchObject({ connectedCount: 2, erroredCount: 0 });
    await bed.fake.clock.advance(60_000);
    expect(bed.fake.starts()).toHaveLength(2);
    dispose();
  });
});

describe("failed starts", () => {
  it.each([
    ["another code: again after 2-5 s", err(500), { code: 500, error: true }, [2000, 2]],
    ["not a CommandError: code 0 and its text", "socket closed", { code: 0, message: "socket closed", error: true }, [2000, 2]],
    ["9002: again after 30-35 s", err(9002), { code: 9002, error: true }, [30_000, 2]],
    ["404: connected, empty, no retry", err(404), { connected: true, error: false }, [Infinity, 1]],
    ["401: errored, no retry", err(401), { code: 401, error: true }, [Infinity, 1]],
    ["403: errored, no retry", err(403), { code: 403, error: true }, [Infinity, 1]],
  ] as const)("%s", async (_, failure, expected, [retryAt, startsAfter]) => {
    bed.fake.failNext("east", failure);
    const { list, dispose } = mount(["east"]);
    await settle();
    expect(list.status.perContext.east).toMatchObject(expected);
    if (retryAt !== Infinity) {
      await bed.fake.clock.advance(retryAt - 1);
      expect(bed.fake.starts()).toHaveLength(1);
    }
    await bed.fake.clock.advance(retryAt === Infinity ? 120_000 : 1);
    expect(bed.fake.starts()).toHaveLength(startsAfter);
    // A retry keeps the id of its pair.
    expect(new Set(bed.fake.starts().map((s) => s.id)).size).toBe(1);
    dispose();
  });

  it("draws the delay from the random source across the whole span", async () => {
    bed.fake.failNext("east", err(500));
    const { dispose } = createRoot((d) => ({
      dispose: d,
      list: useResourceList("v1", "ServiceAccount", {}, {
        contexts: () => ["east"], namespaces: () => [], cache: bed.cache, deps: { ...bed.fake.deps(), random: () => 0.999 },
      }),
    }));
    await settle();
    await bed.fake.clock.advance(4990);
    expect(bed.fake.starts()).toHaveLength(1);
    await bed.fake.clock.advance(10);
    expect(bed.fake.starts()).toHaveLength(2);
    dispose();
  });

  it("ends loading when the other context answers although one failed with 404", async () => {
    bed.fake.failNext("east", err(404));
    const { list, dispose } = mount(["east", "west"]);
    await settle();
    expect(list.status.loading).toBe(true);
    bed.fake.send("west", { action: "restarted", objects: [] });
    await bed.fake.clock.advance(50);
    expect(list.status).toMatchObject({ loading: false, connectedCount: 2 });
    dispose();
  });
});

describe("sign-in, reset and sleep", () => {
  it("retries a pair waiting after 9002 at once when its context is signed in, and restarts one stopped by 401", async () => {
    bed.fake.failNext("east", err(9002));
    bed.fake.failNext("west", err(401));
    const { list, dispose } = mount(["east", "west", "north"]);
    await settle();
    bed.fake.emit("tessaryn:signed-in", ["north"]);
    await settle();
    expect(bed.fake.starts()).toHaveLength(3);
    bed.fake.emit("tessaryn:signed-in", ["east", "west"]);
    await settle();
    expect(pairs()).toEqual(["east:", "west:", "north:", "east:", "west:"]);
    // The waiting pair keeps its id; the stopped one is aborted and gets a new one.
    expect(bed.fake.starts()[3].id).toBe(bed.fake.starts()[0].id);
    expect(bed.fake.aborted()).toEqual([bed.fake.starts()[1].id]);
    expect(bed.fake.starts()[4].id).not.toBe(bed.fake.starts()[1].id);
    expect(list.status.perContext.west).toMatchObject({ code: 401 });
    dispose();
  });

  it("sleeps without watchers, keeping its rows, and wakes from the bed.cache with the uids", async () => {
    bed.fake.failNext("west", err(403));
    const { list, setSleeping, dispose } = mount(["east", "west"]);
    await settle();
    bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "ns", "a", "u1", "3"))] });
    await bed.fake.clock.advance(50);
    setSleeping(true);
    await settle();
    // The pair that ended at 403 is aborted too.
    expect(bed.fake.aborted().sort()).toEqual(bed.fake.starts().map((s) => s.id).sort());
    expect(names(list.state.rows)).toEqual(["east/a"]);
    bed.fake.emit("tessaryn:signed-in", ["west"]);
    bed.fake.emit("tessaryn:reset", null);
    await settle();
    expect(bed.fake.starts()).toHaveLength(2);

    setSleeping(false);
    await settle();
    expect(names(list.state.rows)).toEqual(["east/a"]);
    expect(bed.fake.starts().slice(2).map((s) => [s.context, s.uidMap])).toEqual([["east", { u1: "3" }], ["west", {}]]);
    dispose();
  });

  it("restarts from the bed.cache when the native state is reset", async () => {
    const { list, dispose } = mount(["east"]);
    await settle();
    bed.fake.send("east", { action: "restarted", objects: [wire(object("east", "ns", "a", "u1", "3"))] });
    await bed.fake.clock.advance(50);
    bed.fake.emit("tessaryn:reset", null);
    await settle();
    expect(bed.fake.aborted()).toEqual([bed.fake.starts()[0].id]);
    expect(bed.fake.starts()).toHaveLength(2);
    expect(bed.fake.starts()[1].uidMap).toEqual({ u1: "3" });
    expect(names(list.state.rows)).toEqual(["east/a"]);
    // Events of the ended watcher no longer reach the list.
    bed.fake.transport.send(bed.fake.starts()[0].channel, { action: "deleted", namespace: "ns", name: "a", uid: "u1" });
    await bed.fake.clock.advance(50);
    expect(names(list.state.rows)).toEqual(["east/a"]);
    dispose();
  });
});

describe("sort and metrics", () => {
  it.each([
    ["the caller's sort on a column", { name: { title: "N" }, age: { title: "A", defaultSort: "desc" } }, { by: "name", dir: "desc" }, { by: "name", dir: "desc" }],
    ["a label column", { name: { title: "N" } }, { by: "labels.app", dir: "asc" }, { by: "labels.app", dir: "asc" }],
    ["an unknown column: the default sort", { name: { title: "N" }, age: { title: "A", defaultSort: "desc" } }, { by: "gone", dir: "asc" }, { by: "age", dir: "desc" }],
    ["nothing: name ascending", { status: { title: "S" } }, undefined, { by: "name", dir: "asc" }],
  ] as const)("initial sort: %s", (_, columns, initialSort, expected) => {
    createRoot((d) => {
      const list = useResourceList("v1", "ServiceAccount", columns, { contexts: () => [], namespaces: () => [], initialSort, cache: bed.cache });
      expect(list.state.sort).toEqual(expected);
      list.changeSort("name");
      d();
    });
  });

  it("offers refreshMetrics for the metrics kinds only, through the injected hook", async () => {
    const calls: unknown[] = [];
    const { list: pods, dispose } = mount(["east"], ["team-a"], {
      kind: "Pod",
      refreshMetrics: async (request, options) => void calls.push([request.kind, request.subscriberId, request.namespaces, options]),
    });
    const { list: accounts, dispose: disposeAccounts } = mount(["east"]);
    await settle();
    expect(accounts.refreshMetrics).toBeUndefined();
    await pods.refreshMetrics!({ force: true });
    expect(calls).toEqual([["Pod", "id1", ["team-a"], { force: true }]]);
    dispose();
    disposeAccounts();
  });
});
