import { describe, expect, it } from "vitest";
import { LogEntryStore } from "./entryStore";
import { changeNeedsRestart, LogStreamManager, type StartArgs } from "./streamManager";
import { line, ManualTimers } from "./testing";
import type { LogEntry, LogStreamEvent, StreamTarget } from "./types";

interface Opened {
  args: StartArgs;
  send: (e: LogStreamEvent) => void;
}

function setup() {
  const timers = new ManualTimers();
  const store = new LogEntryStore();
  const opened: Opened[] = [];
  const aborted: string[] = [];
  const manager = new LogStreamManager(store, {
    start: (args, send) => opened.push({ args, send }),
    abort: (id) => aborted.push(id),
    timers,
    now: () => 1_700_000_000_000,
  });
  const target = (pod: string, container = "app", namespace = "default"): StreamTarget => ({
    context: "kind",
    namespace,
    pod,
    container,
  });
  const stream = (pod: string, container = "app") => {
    const found = [...opened].reverse().find((o) => o.args.podName === pod && o.args.containerName === container);
    if (!found) throw new Error(`no stream for ${pod}/${container}`);
    return found;
  };
  const texts = () => store.entries.map((e: LogEntry) => (e.kind === "log" ? e.raw : e.kind === "notice" ? `[${e.message}]` : "|"));
  return { timers, store, opened, aborted, manager, target, stream, texts };
}

describe("LogStreamManager barrier", () => {
  it("holds the first lines until every stream answers, then shows them ordered by instant", () => {
    const { manager, target, stream, texts, timers } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    stream("xk2p").send({
      event: "initial",
      data: [line("xk2p", "2026-01-02T03:04:05Z", "a 05"), line("xk2p", "2026-01-02T03:04:06.25Z", "a 06.25")],
    });
    expect(texts()).toEqual([]);
    expect(manager.status()).toMatchObject({ total: 2, connected: 1, ready: false });
    stream("ab12").send({ event: "initial", data: [line("ab12", "2026-01-02T03:04:05.5Z", "b 05.5")] });
    // As text "…:05Z" sorts after "…:05.5Z".
    expect(texts()).toEqual(["a 05", "b 05.5", "a 06.25"]);
    expect(manager.status().ready).toBe(true);
    expect(timers.pending()).toBe(0);
  });

  it.each([
    ["retrying", { event: "retrying", data: { pod: "ab12", container: "app", attempt: 1, delayMs: 250, message: "refused" } }],
    ["failing", { event: "error", data: line("ab12", "2026-01-02T03:04:07Z", "no such container", "ERROR") }],
  ] as [string, LogStreamEvent][])("releases when the other stream is %s", (_name, answer) => {
    const { manager, target, stream, texts } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "a")] });
    stream("ab12").send(answer);
    expect(manager.status().ready).toBe(true);
    expect(texts()[0]).toBe("a");
  });

  it("releases whatever arrived after 5000 ms, not before", () => {
    const { manager, target, stream, texts, timers } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "a")] });
    timers.advance(4999);
    expect(texts()).toEqual([]);
    timers.advance(1);
    expect(texts()).toEqual(["a"]);
    // Release is once per barrier: a late answer is a live batch.
    stream("ab12").send({ event: "initial", data: [line("ab12", "2026-01-02T03:04:01Z", "late")] });
    timers.advance(100);
    expect(texts()).toEqual(["a", "late"]);
  });

  it("gives every line the context and namespace of its stream", () => {
    const { manager, target, opened, store } = setup();
    manager.open([target("web", "app", "one"), target("web", "app", "two")]);
    opened[0].send({ event: "initial", data: [line("web", "2026-01-02T03:04:05Z", "from one")] });
    opened[1].send({ event: "error", data: line("web", "2026-01-02T03:04:06Z", "from two", "ERROR") });
    expect(store.entries.map((e) => (e.kind === "log" ? [e.raw, e.context, e.namespace] : []))).toEqual([
      ["from one", "kind", "one"],
      ["from two", "kind", "two"],
    ]);
  });

  it("releases at once when no stream is wanted", () => {
    const { manager, timers } = setup();
    manager.open([]);
    expect(manager.status()).toMatchObject({ total: 0, ready: true });
    expect(timers.pending()).toBe(0);
  });

  it("places an ended notice held before the release by instant, after equal stamps", () => {
    const { manager, target, stream, texts } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    stream("xk2p").send({
      event: "initial",
      data: [line("xk2p", "2026-01-02T03:04:05Z", "a 05"), line("xk2p", "2026-01-02T03:04:07Z", "a 07")],
    });
    stream("xk2p").send({
      event: "ended",
      data: { pod: "xk2p", container: "app", timestamp: "2026-01-02T03:04:06Z", message: "ended" },
    });
    stream("ab12").send({
      event: "initial",
      data: [line("ab12", "2026-01-02T03:04:06Z", "b 06"), line("ab12", "2026-01-02T03:04:06.5Z", "b 06.5")],
    });
    expect(texts()).toEqual(["a 05", "b 06", "[ended]", "b 06.5", "a 07"]);
  });

  it("keeps equal stamps in arrival order and unparsable stamps last, by text", () => {
    const { manager, target, stream, texts } = setup();
    manager.open([target("xk2p")]);
    stream("xk2p").send({
      event: "initial",
      data: [
        line("xk2p", "zzz", "bad z"),
        line("xk2p", "2026-01-02T03:04:05.1Z", "first"),
        line("xk2p", "aaa", "bad a"),
        line("xk2p", "2026-01-02T03:04:05.100Z", "second"),
        line("xk2p", "2026-01-02T04:04:05+01:00", "offset"),
      ],
    });
    expect(texts()).toEqual(["offset", "first", "second", "bad a", "bad z"]);
  });
});

describe("LogStreamManager live lines", () => {
  it("appends in arrival order after 100 ms, or at once at 200 lines", () => {
    const { manager, target, stream, texts, timers, store } = setup();
    manager.open([target("xk2p")]);
    stream("xk2p").send({ event: "initial", data: [] });
    stream("xk2p").send({ event: "logs", data: [line("xk2p", "2026-01-02T03:04:09Z", "later")] });
    stream("xk2p").send({ event: "logs", data: [line("xk2p", "2026-01-02T03:04:01Z", "earlier")] });
    timers.advance(99);
    expect(texts()).toEqual([]);
    timers.advance(1);
    expect(texts()).toEqual(["later", "earlier"]);

    const many = (n: number) => Array.from({ length: n }, (_, i) => line("xk2p", "2026-01-02T03:05:00Z", `l${i}`));
    stream("xk2p").send({ event: "logs", data: many(199) });
    expect(store.entries.length).toBe(2);
    stream("xk2p").send({ event: "logs", data: many(1) });
    expect(store.entries.length).toBe(202);
    expect(timers.pending()).toBe(0);
  });

  it("flushes the batch before a live ended notice", () => {
    const { manager, target, stream, texts } = setup();
    manager.open([target("xk2p")]);
    stream("xk2p").send({ event: "initial", data: [] });
    stream("xk2p").send({ event: "logs", data: [line("xk2p", "2026-01-02T03:04:09Z", "last words")] });
    stream("xk2p").send({ event: "ended", data: { pod: "xk2p", container: "app", timestamp: "2026-01-02T03:04:09.999Z", message: "done" } });
    expect(texts()).toEqual(["last words", "[done]"]);
  });

  it("discards messages of a stopped stream and of an earlier generation", () => {
    const { manager, target, stream, texts, timers, aborted } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    const old = stream("ab12");
    manager.sync([target("xk2p")]);
    expect(aborted).toEqual([old.args.id]);
    old.send({ event: "initial", data: [line("ab12", "2026-01-02T03:04:05Z", "stopped")] });
    const first = stream("xk2p");
    manager.restart([target("xk2p")]);
    first.send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "old generation")] });
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "current")] });
    timers.advance(5000);
    expect(texts()).toEqual(["current"]);
  });
});

describe("LogStreamManager arguments", () => {
  it.each([
    [300, 300],
    [0, 0],
    [-1, null],
  ])("sends since %d as sinceSeconds %s", (since, sent) => {
    const { manager, target, opened } = setup();
    manager.since = since;
    manager.open([target("xk2p")]);
    expect(opened[0].args).toMatchObject({ sinceSeconds: sent, sinceTime: null, previous: false, namespace: "default" });
  });

  it("gives one pod in two namespaces and two viewers distinct ids", () => {
    const a = setup();
    const b = setup();
    a.manager.open([a.target("web", "app", "one"), a.target("web", "app", "two")]);
    b.manager.open([b.target("web", "app", "one")]);
    const ids = [...a.opened, ...b.opened].map((o) => o.args.id);
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toMatch(/^LogStream-kind-one-web-app-1700000000000-0-\d+$/);
  });

  it("resumes each stream from its last stamp, keeping the list", () => {
    const { manager, target, stream, texts, timers, opened, aborted } = setup();
    manager.open([target("xk2p"), target("ab12")]);
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "a")] });
    stream("ab12").send({ event: "initial", data: [] });
    stream("xk2p").send({ event: "logs", data: [line("xk2p", "2026-01-02T03:04:06.5Z", "b")] });
    const before = opened.length;
    manager.pause();
    expect(texts()).toEqual(["a", "b"]);
    expect(aborted.length).toBe(2);
    manager.sync([target("xk2p"), target("ab12")]);
    expect(opened.length).toBe(before);

    manager.resume([target("xk2p"), target("ab12")]);
    expect(stream("xk2p").args).toMatchObject({ sinceTime: "2026-01-02T03:04:06.5Z", sinceSeconds: null });
    expect(stream("ab12").args).toMatchObject({ sinceTime: null, sinceSeconds: 300 });
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:07Z", "c")] });
    timers.advance(100);
    expect(texts()).toEqual(["a", "b", "c"]);
  });

  it("forgets the remembered stamps on a restart while paused", () => {
    const { manager, target, stream } = setup();
    manager.open([target("xk2p")]);
    stream("xk2p").send({ event: "initial", data: [line("xk2p", "2026-01-02T03:04:05Z", "a")] });
    manager.pause();
    manager.restart([target("xk2p")]);
    manager.resume([target("xk2p")]);
    expect(stream("xk2p").args).toMatchObject({ sinceTime: null, sinceSeconds: 300 });
  });

  it("stops every stream and timer on dispose", () => {
    const { manager, target, stream, aborted, timers } = setup();
    manager.open([target("xk2p")]);
    stream("xk2p").send({ event: "initial", data: [] });
    stream("xk2p").send({ event: "logs", data: [line("xk2p", "2026-01-02T03:04:05Z", "a")] });
    manager.dispose();
    expect(aborted.length).toBe(1);
    expect(timers.pending()).toBe(0);
    expect(manager.status().total).toBe(0);
  });
});

describe("changeNeedsRestart", () => {
  const t = (pod: string) => ({ context: "kind", namespace: "default", pod, container: "app" });
  it.each([
    ["a vanished pod", [t("a"), t("b")], 300, false, [t("a")], 300, false, false],
    ["a new pod", [t("a")], 300, false, [t("a"), t("b")], 300, false, true],
    ["another history", [t("a")], 300, false, [t("a")], 600, false, true],
    ["Previous", [t("a")], 300, false, [t("a")], 300, true, true],
  ])("%s", (_n, targets, since, previous, nextTargets, nextSince, nextPrevious, restart) => {
    expect(
      changeNeedsRestart({ targets, since, previous }, { targets: nextTargets, since: nextSince, previous: nextPrevious }),
    ).toBe(restart);
  });
});
