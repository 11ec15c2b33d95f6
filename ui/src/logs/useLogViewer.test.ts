import { createComputed, createRoot, createSignal } from "solid-js";
import { describe, expect, it } from "vitest";
import type { TextStorage } from "../state/diskCache";
import type { StartArgs } from "./streamManager";
import { frameQueue } from "./frameQueue";
import { line, ManualTimers } from "./testing";
import type { LogStreamEvent } from "./types";
import { podKey, useLogViewer } from "./useLogViewer";
import { viewerSettings, type ViewerPod } from "./viewerSettings";

function memoryStorage(): TextStorage {
  const map = new Map<string, string>();
  return {
    getItem: (k) => map.get(k),
    setItem: async (k, v) => void map.set(k, v),
    removeItem: async (k) => void map.delete(k),
  } as TextStorage;
}

const pod = (name: string, containers = ["app"]): ViewerPod => ({
  context: "kind",
  namespace: "default",
  name,
  containers: containers.map((c) => ({ name: c, type: "container" as const })),
});

function setup(initial: ViewerPod[], frames?: ReturnType<typeof frameQueue>) {
  const timers = new ManualTimers();
  const opened: { args: StartArgs; send: (e: LogStreamEvent) => void }[] = [];
  const aborted: string[] = [];
  const [pods, setPods] = createSignal(initial);
  const { viewer, dispose } = createRoot((dispose) => ({
    viewer: useLogViewer({
      pods,
      settings: viewerSettings(memoryStorage()),
      streams: { start: (args, send) => opened.push({ args, send }), abort: (id) => aborted.push(id), timers },
      random: () => 0.5,
      frames,
    }),
    dispose,
  }));
  const answer = () => {
    for (const o of opened) o.send({ event: "initial", data: [line(o.args.podName, "2026-01-02T03:04:05Z", `from ${o.args.podName}`)] });
  };
  return { viewer, dispose, opened, aborted, setPods, timers, answer };
}

describe("what restarts the streams", () => {
  it("stops a vanished pod's stream and keeps the list; a new pod gets no stream until chosen", () => {
    const { viewer, opened, aborted, setPods, answer, dispose } = setup([pod("web-a"), pod("web-b")]);
    answer();
    expect(viewer.store.entries).toHaveLength(2);
    setPods([pod("web-a")]);
    expect(aborted).toEqual([opened[1].args.id]);
    expect(viewer.store.entries).toHaveLength(2);

    setPods([pod("web-a"), pod("web-c")]);
    expect(opened).toHaveLength(2);
    expect(viewer.selectedPods().has(podKey(pod("web-c")))).toBe(false);
    dispose();
  });

  it("clears and restarts when a pod is chosen, a container deselected or the history changes", () => {
    const { viewer, opened, answer, timers, dispose } = setup([pod("web-a", ["app", "sidecar"])]);
    answer();
    expect(viewer.store.entries).toHaveLength(2);
    timers.advance(5000);
    expect(viewer.noLogsYet()).toBe(true);
    viewer.choose(viewer.selectedPods(), new Set(["app"]));
    expect(viewer.store.entries).toHaveLength(0);
    expect(viewer.noLogsYet()).toBe(false); // the 5 s start again
    expect(opened.map((o) => o.args.containerName)).toEqual(["app", "sidecar", "app"]);

    viewer.setSince(-1);
    expect(opened.at(-1)!.args).toMatchObject({ containerName: "app", sinceSeconds: null });
    viewer.setPrevious(true);
    expect(opened.at(-1)!.args.previous).toBe(true);
    dispose();
  });

  it("stops every stream when the viewer closes", () => {
    const { opened, aborted, dispose } = setup([pod("web-a"), pod("web-b")]);
    dispose();
    expect(aborted.sort()).toEqual(opened.map((o) => o.args.id).sort());
  });
});

describe("find and the term", () => {
  it("applies the term 250 ms after the last key and settles matches once inputs rest", () => {
    const { viewer, opened, timers, dispose } = setup([pod("web")]);
    opened[0].send({
      event: "initial",
      data: [line("web", "2026-01-02T03:04:05Z", "timeout one"), line("web", "2026-01-02T03:04:06Z", "fine")],
    });
    viewer.setTermInput("time");
    timers.advance(249);
    expect(viewer.term()).toBe("");
    viewer.setTermInput("timeout");
    timers.advance(249);
    expect(viewer.term()).toBe("");
    timers.advance(1);
    expect(viewer.term()).toBe("timeout");
    expect(viewer.matches()).toEqual([0]); // computed at once while the list is empty

    opened[0].send({ event: "logs", data: [line("web", "2026-01-02T03:04:07Z", "timeout two")] });
    timers.advance(100); // the batch
    expect(viewer.matches()).toEqual([0]);
    timers.advance(100); // 100 ms ± 20 %, drawn as 100 here
    expect(viewer.matches()).toEqual([0, 2]);
    dispose();
  });
});

describe("changes once per frame", () => {
  it("shows every batch of a frame at once, in its next frame", () => {
    const asked: (() => void)[] = [];
    const { viewer, opened, timers, dispose } = setup([pod("web")], frameQueue((run) => asked.push(run)));
    const seen: number[] = [];
    createRoot(() => createComputed(() => seen.push(viewer.shown().length)));
    opened[0].send({ event: "initial", data: [line("web", "2026-01-02T03:04:05Z", "one")] });
    asked.shift()!();
    for (const n of ["two", "three"]) {
      opened[0].send({ event: "logs", data: [line("web", "2026-01-02T03:04:06Z", n)] });
      timers.advance(100);
    }
    expect([seen, asked.length]).toEqual([[0, 1], 1]);
    asked.shift()!();
    expect(seen).toEqual([0, 1, 3]);
    dispose();
  });
});
