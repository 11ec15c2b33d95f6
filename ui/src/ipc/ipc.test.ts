import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Channel, listen, listenOnWindow, setTransport } from ".";
import { invoke } from "./invoke";
import { FakeTransport } from "./fakeTransport";

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
});
afterEach(() => setTransport(undefined));

describe("invoke", () => {
  it("passes channels in their text form and answers with the native value", async () => {
    fake.answers.start_watcher = () => [{ id: "a" }];
    const onEvent = new Channel();
    const answer = await invoke("start_watcher", { id: "w1", onEvent, nested: { n: 1 } });
    expect(answer).toEqual([{ id: "a" }]);
    expect(fake.calls).toEqual([
      { command: "start_watcher", args: { id: "w1", onEvent: `__CHANNEL__:${onEvent.id}`, nested: { n: 1 } } },
    ]);
  });

  it("rejects with the command's error value unchanged", async () => {
    const error = { code: 404, log: false, message: "not found" };
    fake.answers.get_resource = () => {
      throw error;
    };
    await expect(invoke("get_resource")).rejects.toBe(error);
  });
});

describe("Channel", () => {
  it("keeps messages that arrive before a handler, then delivers all in order", () => {
    const ch = new Channel<number>();
    fake.send(ch.id, 1);
    fake.send(ch.id, 2);
    const seen: number[] = [];
    ch.onmessage = (m) => seen.push(m);
    fake.send(ch.id, 3);
    expect(seen).toEqual([1, 2, 3]);
  });

  it("gives each channel its own id and drops messages after close", () => {
    const seen: unknown[] = [];
    const a = new Channel((m) => seen.push(["a", m]));
    const b = new Channel((m) => seen.push(["b", m]));
    expect(a.id).not.toBe(b.id);
    fake.send(b.id, 1);
    a.close();
    fake.send(a.id, 2);
    expect(seen).toEqual([["b", 1]]);
    expect(fake.channels.has(a.id)).toBe(false);
  });
});

describe("events", () => {
  it("listen hears the event for any window; listenOnWindow what reaches this one, sent to all or to it", async () => {
    const any: unknown[] = [];
    const own: unknown[] = [];
    await listen("tessaryn:menu", (e) => any.push(e.payload));
    await listenOnWindow("tessaryn:menu", (e) => own.push(e.payload));
    fake.emit("tessaryn:menu", "all", "settings");
    fake.emit("tessaryn:menu", "main-abc", "zoom_in");
    fake.emit("tessaryn:menu", "main-other", "zoom_out");
    fake.emit("tessaryn:reset", "all", null);
    expect(any).toEqual(["settings", "zoom_in", "zoom_out"]);
    expect(own).toEqual(["settings", "zoom_in"]);
  });

  it("stops delivering after unlisten", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen("tessaryn:reset", (e) => seen.push(e.payload));
    fake.emit("tessaryn:reset", "all", 1);
    unlisten();
    fake.emit("tessaryn:reset", "all", 2);
    expect(seen).toEqual([1]);
  });
});
