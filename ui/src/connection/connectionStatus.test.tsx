import { render } from "solid-js/web";
import type { JSX } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ContextsContext, type Contexts } from "../contexts/ContextsProvider";
import { FrameContext, type Frame } from "../frame/FrameContext";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { signInOffers } from "../signin/offers";
import { ConnectionFailure } from "./ConnectionFailure";
import { connectionOf, ConnectionDetails, showsCachedRows } from "./ConnectionIndicator";
import type { ContextStatus } from "../watch/types";

const TAG = '<img src="x" onerror="alert(1)"><b>bold</b>';
const failed = (code: number, message = TAG): ContextStatus => ({ connected: false, error: true, code, message });
const ok: ContextStatus = { connected: true, error: false, code: 0, message: "" };
const offer = { key: "gcloud", label: "Sign in with gcloud", reason: "Your gcloud session expired.", command: "gcloud auth login --brief", inTerminal: false };

let transport: FakeTransport;

function mount(view: () => JSX.Element, refetch = vi.fn(async () => {})) {
  transport = new FakeTransport();
  transport.answers.get_sign_in = ({ context }) => (context === "gke" ? offer : null);
  setTransport(transport);
  signInOffers().clear();
  const contexts = { contexts: () => [], selectedContextNames: () => [], contextTitle: () => "", refetchAllContexts: refetch, versions: new Map() } as unknown as Contexts;
  const frame = { theme: () => "dark" } as unknown as Frame;
  const host = document.createElement("div");
  document.body.append(host);
  const dispose = render(
    () => (
      <FrameContext.Provider value={frame}>
        <ContextsContext.Provider value={contexts}>{view()}</ContextsContext.Provider>
      </FrameContext.Provider>
    ),
    host,
  );
  return { host, refetch, dispose: () => (dispose(), host.remove()) };
}

afterEach(() => setTransport(undefined));

const texts = (host: HTMLElement, id: string) => [...host.querySelectorAll(`[data-testid="${id}"]`)].map((e) => e.textContent);

describe("indicator state", () => {
  it.each([
    [{ a: undefined, b: ok }, "connecting"],
    [{ a: failed(500), b: undefined }, "connecting"],
    [{ a: failed(500), b: ok }, "error"],
    [{ a: ok, b: ok }, "connected"],
    [{ a: ok }, "connecting"],
  ])("%j is %s", (perContext, state) => expect(connectionOf(["a", "b"], perContext)).toBe(state));
});

describe("cached rows", () => {
  it.each([
    ["no rows", [], { a: failed(0) }, false],
    ["live rows of a connected context beside a failed one", ["a"], { a: ok, b: failed(0) }, false],
    ["rows of the failed context", ["a", "b"], { a: ok, b: failed(0) }, true],
    ["rows while every context is connected", ["a"], { a: ok }, false],
  ])("%s", (_, contexts, perContext, shown) => {
    expect(showsCachedRows(contexts.map((context) => ({ context })), perContext)).toBe(shown);
  });
});

describe("connection failure page", () => {
  it("words each failure and shows messages as text, never markup", async () => {
    const { host, dispose } = mount(() => (
      <ConnectionFailure perContext={{ plain: failed(401), down: failed(0), gke: failed(9002), nooffer: failed(9002), fine: ok }} restart={() => {}} />
    ));
    await vi.waitFor(() => expect(texts(host, "failure-reason")).toHaveLength(2));
    expect(texts(host, "failure-title")).toEqual(["401: Unauthorized", "Connection Error", "Sign-in needed", "Authentication failed"]);
    expect(texts(host, "failure-reason")).toEqual([offer.reason, "The cluster's credential plugin couldn't get a token."]);
    expect(texts(host, "failure-message")).toEqual([TAG, TAG]);
    expect(host.querySelector("img, b")).toBeNull();

    const toggle = [...host.querySelectorAll("button")].find((b) => b.textContent === "Show output")!;
    toggle.click();
    expect(toggle.textContent).toBe("Hide output");
    expect(texts(host, "failure-output")).toEqual([TAG]);
    expect(host.querySelector("img, b")).toBeNull();
    // One button per distinct sign-in, then reconnect.
    expect([...host.querySelectorAll("button")].map((b) => b.textContent).slice(-2)).toEqual(["Sign in with gcloud", "Try Reconnect"]);
    dispose();
  });

  it("reloads the contexts before it restarts, and restarts when the reload fails", async () => {
    const order: string[] = [];
    const refetch = vi.fn(async () => {
      order.push("refetch");
      if (order.length > 2) throw new Error("no contexts");
    });
    const { host, dispose } = mount(() => <ConnectionFailure perContext={{ a: failed(401) }} restart={() => order.push("restart")} />, refetch);
    const button = () => [...host.querySelectorAll("button")].find((b) => b.textContent === "Try Reconnect")!;
    button().click();
    await vi.waitFor(() => expect(order).toEqual(["refetch", "restart"]));
    await vi.waitFor(() => expect(button().disabled).toBe(false));
    button().click();
    await vi.waitFor(() => expect(order).toEqual(["refetch", "restart", "refetch", "restart"]));
    dispose();
  });
});

describe("indicator tooltip", () => {
  it("counts connected contexts and words errors as text", async () => {
    const { host, dispose } = mount(() => (
      <ConnectionDetails contexts={["a", "b", "gke"]} perContext={{ a: ok, b: failed(500), gke: failed(9002, "exec: no token") }} showing reconnect={() => {}} />
    ));
    await vi.waitFor(() => expect(host.textContent).toContain(offer.reason));
    const text = host.textContent ?? "";
    expect(text).toContain("1 of 3 contexts connected");
    expect(text).toContain("500: Internal Server Error");
    expect(text).toContain("Sign-in needed");
    expect(text).toContain("You're looking at cached data.");
    expect(texts(host, "detail-message")).toEqual([TAG, "exec: no token"]);
    expect(host.querySelector("img, b")).toBeNull();
    expect([...host.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Sign in...", "Reconnect..."]);
    dispose();
  });

  it("says nothing of cached data when no row is shown, and no count for one context", () => {
    const { host, dispose } = mount(() => (
      <ConnectionDetails contexts={["a"]} perContext={{ a: failed(0, "dial tcp: refused") }} showing={false} reconnect={() => {}} />
    ));
    const text = host.textContent ?? "";
    expect(text).toContain("Connection error");
    expect(text).not.toContain("cached data");
    expect(text).not.toContain("contexts connected");
    dispose();
  });
});
