import { createSignal } from "solid-js";
import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeTransport } from "../ipc/fakeTransport";
import { setTransport } from "../ipc";
import { linkify } from "./links";
import { authFailureReason, authFailureTitle, createOfferCache, signInButtons, signInOffersFor, type SignInPrompt } from "./offers";
import { openSignIn, SignInHost } from "./SignInDialogs";

const offer = (key: string, more: Partial<SignInPrompt> = {}): SignInPrompt => ({
  key,
  label: `Sign in with ${key}`,
  reason: "Your session expired.",
  command: `${key} login`,
  inTerminal: false,
  ...more,
});

describe("link rule", () => {
  it.each([
    ["Open https://login.example/device.", [{ text: "Open " }, { link: "https://login.example/device" }, { text: "." }]],
    ["go to http://a.example/x?y=1, then", [{ text: "go to " }, { link: "http://a.example/x?y=1" }, { text: ", then" }]],
    ['"https://q.example/a"', [{ text: '"' }, { link: "https://q.example/a" }, { text: '"' }]],
    ["<https://b.example/p>)", [{ text: "<" }, { link: "https://b.example/p" }, { text: ">)" }]],
    ["(see https://c.example/d)!?", [{ text: "(see " }, { link: "https://c.example/d" }, { text: ")!?" }]],
    ["`https://e.example`", [{ text: "`" }, { link: "https://e.example" }, { text: "`" }]],
    ["ftp://f.example and javascript:alert(1)", [{ text: "ftp://f.example and javascript:alert(1)" }]],
    ["bare https:// only", [{ text: "bare https:// only" }]],
  ])("%s", (line, pieces) => expect(linkify(line)).toEqual(pieces));
});

describe("sign-in offers", () => {
  it("keeps an answer, forgets a failed lookup and empties on reset", async () => {
    let calls = 0;
    let fail = true;
    const cache = createOfferCache(async () => {
      calls++;
      if (fail) throw new Error("down");
      return offer("k");
    });
    expect(await cache.offer("a")).toBeNull();
    fail = false;
    expect(await cache.offer("a")).toEqual(offer("k"));
    await cache.offer("a");
    expect(calls).toBe(2);
    cache.clear();
    await cache.offer("a");
    expect(calls).toBe(3);
  });

  it("gives one button per sign-in, bound to the first context, for 9002 failures only", async () => {
    const offers: Record<string, SignInPrompt | null> = { a: offer("one"), b: offer("one"), c: offer("two"), d: null, e: offer("three") };
    const cache = createOfferCache(async (c) => offers[c]);
    const auth = { code: 9002, message: "no token", log: false };
    const [statuses] = createSignal<Record<string, unknown>>({ a: { error: auth }, b: auth, c: { error: auth }, d: { error: auth }, e: { error: { code: 500, message: "x", log: false } } });
    const result = signInOffersFor(statuses, cache);
    expect(result.signInOf("a")).toBeUndefined();
    await vi.waitFor(() => expect(result.buttons().map((b) => [b.context, b.offer.key])).toEqual([["a", "one"], ["c", "two"]]));
    expect(result.signInOf("e")).toBeUndefined();
    expect(signInButtons(["d"], () => null)).toEqual([]);
  });

  it("words a failure with and without an offer", () => {
    expect([authFailureTitle(null), authFailureReason(null)]).toEqual(["Authentication failed", "The cluster's credential plugin couldn't get a token."]);
    expect([authFailureTitle(offer("k")), authFailureReason(offer("k"))]).toEqual(["Sign-in needed", "Your session expired."]);
  });
});

describe("sign-in dialogs", () => {
  let transport: FakeTransport;
  let host: HTMLElement;
  let dispose: () => void;
  let finish: ((value: unknown) => void)[];
  let fail: ((e: unknown) => void)[];

  beforeEach(() => {
    transport = new FakeTransport();
    finish = [];
    fail = [];
    transport.answers.start_sign_in = () => new Promise((resolve, reject) => (finish.push(resolve), fail.push(reject)));
    transport.answers.cancel_operation = () => null;
    transport.answers.start_sign_in_terminal = () => null;
    setTransport(transport);
    host = document.createElement("div");
    document.body.append(host);
    dispose = render(() => <SignInHost />, host);
  });
  afterEach(() => {
    dispose();
    host.remove();
    setTransport(undefined);
  });

  const button = (text: string) => [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  const channelOf = (args: Record<string, unknown>) => Number(String(args.onEvent).split(":").at(-1));

  it("streams the output, ignores a click beside it, and cancels with the id it started with", async () => {
    openSignIn({ context: "eks", offer: offer("aws") });
    openSignIn({ context: "other", offer: offer("gcp") });
    const [started] = transport.called("start_sign_in");
    expect(started.context).toBe("eks");
    expect(transport.called("start_sign_in")).toHaveLength(1);
    expect(host.textContent).toContain("Continue signing in in your browser.");
    expect(host.textContent).toContain("Running aws login");

    transport.send(channelOf(started), { type: "output", line: "Open https://device.example/x." });
    await vi.waitFor(() => expect(host.querySelector("[data-testid=sign-in-output] a")?.getAttribute("href")).toBe("https://device.example/x"));

    (host.querySelector("[role=dialog]") as HTMLElement).click();
    expect(host.querySelector("[role=dialog]")).not.toBeNull();

    button("Cancel")!.click();
    expect(transport.called("cancel_operation")).toEqual([{ id: started.id }]);
    expect(host.querySelector("[role=dialog]")).toBeNull();
  });

  it("shows a failure with Try Again, which starts afresh with a new id", async () => {
    openSignIn({ context: "eks", offer: offer("aws") });
    fail[0]({ code: 1, message: "'aws' failed with 1:\nbad", log: false });
    await vi.waitFor(() => expect(host.textContent).toContain("Sign-in failed"));
    expect(host.querySelector("[data-testid=sign-in-error]")?.textContent).toBe("'aws' failed with 1:\nbad");
    button("Try Again")!.click();
    const [first, second] = transport.called("start_sign_in");
    expect(second.id).not.toBe(first.id);
    finish[1]({ status: "cancelled" });
    await vi.waitFor(() => expect(host.textContent).toContain("Sign-in was cancelled."));
    button("Close")!.click();
    expect(transport.called("cancel_operation")).toEqual([]);
    expect(host.querySelector("[role=dialog]")).toBeNull();
  });

  it("closes on success, and a terminal offer never starts an in-app sign-in", async () => {
    openSignIn({ context: "eks", offer: offer("aws") });
    finish[0]({ status: "completed", contexts: ["eks"] });
    await vi.waitFor(() => expect(host.querySelector("[role=dialog]")).toBeNull());

    openSignIn({ context: "gke", offer: offer("gcloud", { inTerminal: true }) });
    expect(host.textContent).toContain("The terminal runs gcloud login.");
    button("Open Terminal")!.click();
    await vi.waitFor(() => expect(host.querySelector("[role=dialog]")).toBeNull());
    expect(transport.called("start_sign_in_terminal")).toEqual([{ context: "gke" }]);
    expect(transport.called("start_sign_in")).toHaveLength(1);
  });
});
