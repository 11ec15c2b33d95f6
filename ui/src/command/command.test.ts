import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorLink, errorText, errorTitle, isCommandError } from "./errors";
import { handleRejection, handleScriptError } from "./handlers";
import { callerLocation } from "./logging";
import { createNotifier } from "./notify";
import { operationId, randomId } from "./random";
import { createReporter, type ReportCategory } from "./report";

describe("error words", () => {
  it.each([
    [404, "404: Not Found"],
    [203, "203: Non-Authoritative Information"],
    [306, "306: Unused"],
    [418, "418: I'm a teapot"],
    [505, "505: HTTP Version Not Supported"],
    [423, "Unexpected Error"],
    [511, "Unexpected Error"],
    [0, "Unexpected Error"],
    [9000, "9000: kubectl not found"],
    [9001, "9001: helm not found"],
    [9002, "Authentication failed"],
  ])("code %i is titled %s", (code, title) => {
    expect(errorTitle(code)).toBe(title);
  });

  it("recognises command errors by their code and message keys", () => {
    expect(isCommandError({ code: 1, message: "" })).toBe(true);
    expect(isCommandError({ code: 1 })).toBe(false);
    expect(isCommandError(null)).toBe(false);
    expect(isCommandError("500: boom")).toBe(false);
  });

  it("links the install guides only for the missing tools", () => {
    expect(errorLink({ code: 9000, message: "m", log: false })?.label).toBe("How to install kubectl");
    expect(errorLink({ code: 9001, message: "m", log: false })?.label).toBe("How to install helm");
    expect(errorLink({ code: 404, message: "m", log: false })).toBeUndefined();
  });

  it("words every kind of failure value", () => {
    expect(errorText({ code: 500, message: "boom", log: true })).toBe("500: boom");
    const e = new TypeError("bad");
    expect(errorText(e)).toBe(`TypeError: bad\n\n${e.stack}`);
    expect(errorText("plain")).toBe("plain");
    expect(errorText(undefined)).toBe("Unknown error");
  });
});

describe("randomId", () => {
  it("draws only from the 62 letters and digits, at the asked length", () => {
    const ids = Array.from({ length: 200 }, () => operationId());
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(new Set(ids).size).toBe(200);
    expect(randomId(20)).toHaveLength(20);
  });
});

describe("reportError", () => {
  it("reports each distinct message at most 10 times and swallows a failing report", async () => {
    const calls: Record<string, unknown>[] = [];
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    const report = createReporter((_cmd, args) => {
      calls.push(args);
      return Promise.reject({ code: 0, message: "Command track_error not found", log: true });
    });
    for (let i = 0; i < 12; i++) report("tessaryn_error", "same");
    report("tessaryn_error", "same!", "stack");
    await Promise.resolve();
    expect(calls.filter((a) => a.message === "same")).toHaveLength(10);
    expect(calls[0]).toEqual({ category: "tessaryn_error", message: "same" });
    expect(calls.at(-1)).toEqual({ category: "tessaryn_error", message: "same!", stack: "stack" });
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toHaveLength(11);
    consoleError.mockRestore();
  });

  it("starts counting again on a new page", () => {
    let n = 0;
    const call = () => (n++, Promise.resolve(true));
    const first = createReporter(call);
    for (let i = 0; i < 11; i++) first("js_error", "m");
    createReporter(call)("js_error", "m");
    expect(n).toBe(11);
  });
});

describe("unhandled failures", () => {
  function deps() {
    const notes: unknown[][] = [];
    const reports: [ReportCategory, string, string?][] = [];
    const logs: string[] = [];
    return {
      notes,
      reports,
      logs,
      d: {
        notify: { error: (...a: unknown[]) => (notes.push(a), "") },
        report: (c: ReportCategory, m: string, s?: string) => void reports.push(s === undefined ? [c, m] : [c, m, s]),
        log: (m: string) => void logs.push(m),
      },
    };
  }

  it("notifies a command error with its title and link, reporting only when it asks to be logged", () => {
    const t = deps();
    handleRejection({ code: 9000, message: "no kubectl", log: false }, t.d);
    handleRejection({ code: 500, message: "boom", log: true }, t.d);
    expect(t.notes).toEqual([
      ["9000: kubectl not found", "no kubectl", { link: errorLink({ code: 9000, message: "", log: false }) }],
      ["500: Internal Server Error", "boom", { link: undefined }],
    ]);
    expect(t.reports).toEqual([["tessaryn_error", "boom"]]);
    expect(t.logs).toEqual([]);
  });

  it.each([
    ["a command error with an empty message", { code: 500, message: "", log: true }, ""],
    ["a plain text rejection", "exec failed", "exec failed"],
    ["a text one character off the silent one", "Canceled.", "Canceled."],
  ])("treats %s as an unexpected failure", (_name, reason, message) => {
    const t = deps();
    handleRejection(reason, t.d);
    expect(t.notes).toEqual([["Unexpected Error", message]]);
    expect(t.reports).toEqual([["promise_error", message]]);
    expect(t.logs).toEqual([`Error: ${message} `]);
  });

  it("stays silent on cancelled and failed loads", () => {
    const t = deps();
    handleRejection("Canceled", t.d);
    handleRejection(new Error("Load failed"), t.d);
    expect([...t.notes, ...t.reports, ...t.logs]).toEqual([]);
  });

  it("logs and reports a script error without notifying, ignoring clipboard writes", () => {
    const t = deps();
    const error = new Error("x is undefined");
    handleScriptError({ message: "Uncaught Error: x is undefined", error }, t.d);
    handleScriptError({ message: "navigator.clipboard.writeText failed", error: new Error("no") }, t.d);
    handleScriptError({ message: "Script error." }, t.d);
    expect(t.reports).toEqual([
      ["js_error", "x is undefined", error.stack],
      ["js_error", "Script error."],
    ]);
    expect(t.logs).toEqual([`Error: x is undefined ${error.stack}`, "Error: Script error. "]);
    expect(t.notes).toEqual([]);
  });
});

describe("notifier", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("removes a notification 3000 ms after it shows plus its 100 ms exit", () => {
    const n = createNotifier();
    n.success("Saved");
    vi.advanceTimersByTime(2999);
    expect(n.items()[0].leaving).toBe(false);
    vi.advanceTimersByTime(1);
    expect(n.items()[0].leaving).toBe(true);
    vi.advanceTimersByTime(100);
    expect(n.items()).toEqual([]);
  });

  it("holds every timer while paused and carries on with what was left", () => {
    const n = createNotifier();
    n.error("A");
    vi.advanceTimersByTime(2000);
    n.pause();
    vi.advanceTimersByTime(10_000);
    expect(n.items()).toHaveLength(1);
    n.resume();
    vi.advanceTimersByTime(999);
    expect(n.items()[0].leaving).toBe(false);
    vi.advanceTimersByTime(101);
    expect(n.items()).toEqual([]);
  });

  it("replaces a notification with the same id in place and keeps unlimited ones", () => {
    const n = createNotifier();
    n.warning("first");
    n.warning("Upgrading", undefined, { id: "op", duration: Infinity });
    n.success("Upgraded", "release web", { id: "op" });
    expect(n.items().map((i) => i.title)).toEqual(["first", "Upgraded"]);
    n.custom(() => null, { id: "sticky", duration: Infinity });
    vi.advanceTimersByTime(60_000);
    expect(n.items().map((i) => i.id)).toEqual(["sticky"]);
    n.dismiss("sticky");
    vi.advanceTimersByTime(100);
    expect(n.items()).toEqual([]);
  });
});

describe("callerLocation", () => {
  it.each([
    ["    at handler (http://x/src/a.ts:3:9)", "handler@http://x/src/a.ts:3:9"],
    ["    at http://x/src/a.ts:3:9", "<anonymous>@http://x/src/a.ts:3:9"],
    ["handler@http://x/src/a.ts:3:9", "handler@http://x/src/a.ts:3:9"],
    ["@http://x/src/a.ts:3:9", "<anonymous>@http://x/src/a.ts:3:9"],
  ])("reads %s", (frame, location) => {
    expect(callerLocation(`Error\n${frame}`, 0)).toBe(location);
  });
});
