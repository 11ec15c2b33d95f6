import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMouseNavigation, createTabStore, followLink, linkAction, MAX_TABS, newWindowUrl, SLEEP_AFTER_MS } from "./tabs";

function setup(url = "/explore/prod?namespaces=a,b&path=/v1/Pod") {
  const opened: string[] = [];
  let closed = 0;
  const store = createTabStore({ openWindow: (a) => opened.push(a), currentUrl: () => url, closeWindow: () => closed++ });
  return { store, opened, closed: () => closed };
}

const paths = (s: ReturnType<typeof setup>["store"]) => s.tabs().map((t) => t.path);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("tab list", () => {
  it("opens, selects and keeps the current namespaces; refuses an eleventh tab", () => {
    const { store } = setup();
    const first = store.openTab("v1/Pod", ["default"])!;
    expect(store.current()).toMatchObject({ id: first, title: "New Tab", path: "/v1/Pod", history: ["/v1/Pod"], historyIndex: 0, isActive: true });
    expect(first).toMatch(/^tab-[A-Za-z0-9]{20}$/);
    const bg = store.createTab("/event")!;
    expect(store.selectedId()).toBe(first);
    expect(store.tabs().find((t) => t.id === bg)?.namespaces).toEqual(["default"]);
    for (let i = 2; i < MAX_TABS; i++) store.createTab(`/p${i}`);
    const before = store.tabs();
    expect(store.openTab("/x")).toBeUndefined();
    expect(store.createTab("/x")).toBeUndefined();
    expect(store.duplicateTab(first)).toBeUndefined();
    expect(store.tabs()).toBe(before);
  });

  it("refuses to close the only tab and selects the neighbour of a closed selected tab", () => {
    const { store } = setup();
    const a = store.openTab("/a")!;
    store.closeTab(a);
    expect(paths(store)).toEqual(["/a"]);
    const b = store.createTab("/b")!;
    store.createTab("/c");
    store.closeTab(a);
    expect(store.selectedId()).toBe(b);
    store.switchTab(store.tabs()[1].id);
    store.closeTab(store.selectedId()!);
    expect(store.selectedId()).toBe(b);
  });

  it("closes others, to the right, and all", () => {
    const { store } = setup();
    const [a, b] = [store.openTab("/a")!, store.createTab("/b")!];
    store.createTab("/c");
    store.switchTab(store.tabs()[2].id);
    store.closeTabsToRight(b);
    expect([paths(store), store.selectedId()]).toEqual([["/a", "/b"], b]);
    store.closeOtherTabs(a);
    expect([paths(store), store.selectedId()]).toEqual([["/a"], a]);
    store.closeAllTabs();
    expect([store.tabs(), store.current().historyIndex]).toEqual([[], -1]);
  });

  it("moves a tab before or after another, or to the end", () => {
    const { store } = setup();
    const [a, , c] = [store.openTab("/a")!, store.createTab("/b")!, store.createTab("/c")!];
    store.moveTab(c, a, false);
    expect(paths(store)).toEqual(["/c", "/a", "/b"]);
    store.moveTab(c, a, true);
    expect(paths(store)).toEqual(["/a", "/c", "/b"]);
    store.moveTab(a, undefined, false);
    expect(paths(store)).toEqual(["/c", "/b", "/a"]);
  });

  it("duplicates with a fresh history and selects the copy", () => {
    const { store } = setup();
    const a = store.openTab("/a", ["ns"])!;
    store.navigateTo("/b");
    const copy = store.duplicateTab(a)!;
    expect(store.current()).toMatchObject({ id: copy, path: "/b", namespaces: ["ns"], history: ["/b"] });
  });

  it("cycles tabs with wrap-around and selects by index", () => {
    const { store } = setup();
    store.openTab("/a");
    store.createTab("/b");
    store.selectRelative(-1);
    expect(store.current().path).toBe("/b");
    store.selectRelative(1);
    expect(store.current().path).toBe("/a");
    store.selectIndex(8);
    expect(store.current().path).toBe("/a");
    expect(store.tabs().filter((t) => t.isActive)).toHaveLength(1);
  });
});

describe("history", () => {
  it("ignores the current path, drops forward entries on a new path, and replaces in place", () => {
    const { store } = setup();
    store.openTab("/a");
    store.navigateTo("a");
    expect(store.current().history).toEqual(["/a"]);
    store.navigateTo("/b");
    store.navigateTo("/c");
    store.back();
    store.back();
    expect([store.canGoBack(), store.canGoForward(), store.current().path]).toEqual([false, true, "/a"]);
    store.navigateTo("/d");
    expect(store.current()).toMatchObject({ history: ["/a", "/d"], historyIndex: 1 });
    store.navigateTo("/e", { replace: true });
    store.back();
    expect(store.current()).toMatchObject({ path: "/a", history: ["/a", "/e"] });
    store.forward();
    store.forward();
    expect(store.current().path).toBe("/e");
  });

  it("takes one step for two presses of the mouse's back button within 150 ms", () => {
    const { store } = setup();
    store.openTab("/a");
    store.navigateTo("/b");
    store.navigateTo("/c");
    let now = 0;
    const press = createMouseNavigation(store, () => now);
    const ev = (button: number) => ({ button, preventDefault: vi.fn() });
    press(ev(3));
    now = 149;
    press(ev(3));
    expect(store.current().path).toBe("/b");
    now = 300;
    press(ev(3));
    expect(store.current().path).toBe("/a");
  });
});

describe("links and windows", () => {
  it.each([
    [{ button: 0, ctrlKey: true, metaKey: false, shiftKey: true }, "openTab"],
    [{ button: 0, ctrlKey: false, metaKey: false, shiftKey: true }, "newWindow"],
    [{ button: 1, ctrlKey: false, metaKey: false, shiftKey: false }, "createTab"],
    [{ button: 0, ctrlKey: true, metaKey: false, shiftKey: false }, "createTab"],
    [{ button: 0, ctrlKey: false, metaKey: false, shiftKey: false }, "navigate"],
  ])("%j is %s", (e, action) => {
    expect(linkAction(e)).toBe(action);
  });

  it("shift-click opens a window whose first tab is the link's target", () => {
    const { store, opened } = setup();
    store.openTab("/a");
    followLink(store, "v1/Node", { button: 0, ctrlKey: false, metaKey: false, shiftKey: true }, ["a", "b"]);
    expect(opened).toEqual(["/explore/prod?namespaces=a%2Cb&path=%2Fv1%2FNode"]);
    expect(new URL(opened[0], "http://x").searchParams.get("path")).toBe("/v1/Node");
  });

  it("keeps or drops the window's namespaces as asked", () => {
    expect(newWindowUrl("/explore/p?namespaces=x", "/a", [], false)).toContain("namespaces=x");
    expect(newWindowUrl("/explore/p?namespaces=x", "/a", [], true)).toBe("/explore/p?path=%2Fa");
  });

  it("tears a tab off into a new window, closing the window when it was the only tab", () => {
    const { store, opened, closed } = setup("/explore/p");
    const a = store.openTab("/a", ["n"])!;
    const b = store.createTab("/b", [])!;
    store.tearOff(b);
    expect(paths(store)).toEqual(["/a"]);
    store.tearOff(a);
    expect(opened).toEqual(["/explore/p?path=%2Fb", "/explore/p?path=%2Fa&namespaces=n"]);
    expect(closed()).toBe(1);
  });
});

describe("sleeping tabs", () => {
  it("sleeps a hidden tab after 300 s and wakes it at once when selected", () => {
    const { store } = setup();
    const a = store.openTab("/a")!;
    const b = store.createTab("/b")!;
    const tab = (id: string) => store.tabs().find((t) => t.id === id)!;
    vi.advanceTimersByTime(SLEEP_AFTER_MS - 1);
    expect(tab(b).isSleeping).toBe(false);
    vi.advanceTimersByTime(1);
    expect(tab(b).isSleeping).toBe(true);
    store.switchTab(b);
    expect([tab(b).isSleeping, tab(b).isActive]).toEqual([false, true]);
    store.setPageVisible(false);
    vi.advanceTimersByTime(SLEEP_AFTER_MS);
    expect([tab(a).isSleeping, tab(b).isSleeping]).toEqual([true, true]);
    store.setPageVisible(true);
    expect(tab(b).isSleeping).toBe(false);
  });

  it("keeps a sleeping tab asleep while other tabs are switched or the page is hidden and shown", () => {
    const { store } = setup();
    const a = store.openTab("/a")!;
    const b = store.createTab("/b")!;
    const c = store.createTab("/c")!;
    const tab = (id: string) => store.tabs().find((t) => t.id === id)!;
    vi.advanceTimersByTime(SLEEP_AFTER_MS);
    expect(tab(c).isSleeping).toBe(true);
    store.switchTab(b);
    store.switchTab(a);
    store.setPageVisible(false);
    store.setPageVisible(true);
    expect(tab(c).isSleeping).toBe(true);
    // The tab left half-way through still sleeps a full 300 s after it was left.
    vi.advanceTimersByTime(SLEEP_AFTER_MS - 1);
    expect([tab(b).isSleeping, tab(c).isSleeping]).toEqual([false, true]);
    vi.advanceTimersByTime(1);
    expect(tab(b).isSleeping).toBe(true);
    store.switchTab(c);
    expect(tab(c).isSleeping).toBe(false);
  });
});
