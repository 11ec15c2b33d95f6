import { createRoot, createSignal } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { openDiskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { createMemoryStore } from "../state/store";
import { closeTarget, createMenuHandlers } from "./menu";
import { createTheme, effectiveTheme } from "./theme";
import { openWindow, setWindowFacility, type WindowOptions } from "./windows";
import { createZoom } from "./zoom";

afterEach(() => setWindowFacility(undefined));

describe("windows", () => {
  it("opens a labelled window the current one's size, 200 right and 50 below, in logical pixels", async () => {
    const created: [string, WindowOptions][] = [];
    setWindowFacility({
      scaleFactor: async () => 2,
      outerPosition: async () => ({ x: 200, y: 200 }),
      outerSize: async () => ({ width: 2800, height: 1800 }),
      create: async (label, options) => void created.push([label, options]),
      setTitle: async () => {},
      setTheme: async () => {},
      close: async () => {},
    });
    const label = await openWindow("/explore/prod");
    expect(label).toMatch(/^main-[A-Za-z0-9]{20}$/);
    expect(created[0][1]).toMatchObject({ url: "/explore/prod", x: 300, y: 150, width: 1400, height: 900, minWidth: 1000, minHeight: 500, title: "Tessaryn", dragDropEnabled: false });
  });

  it("fails, for the unhandled-failure handler, when the shell has no window operations", async () => {
    await expect(openWindow()).rejects.toThrow("window operations are not available");
  });
});

describe("menu actions", () => {
  it("runs the latest handler of an id and ignores ids without one", () => {
    const menu = createMenuHandlers();
    const seen: string[] = [];
    menu.onMenuAction("zoom_in", () => seen.push("first"));
    menu.onMenuAction("zoom_in", () => seen.push("second"));
    menu.run("zoom_in");
    menu.run("homepage");
    expect(seen).toEqual(["second"]);
  });

  it.each([
    [{ terminalFocused: true, tabCount: 1 }, "session"],
    [{ terminalFocused: false, tabCount: 2 }, "tab"],
    [{ terminalFocused: false, tabCount: 1 }, "window"],
  ] as const)("close with %j closes the %s", (state, target) => {
    expect(closeTarget(state)).toBe(target);
  });
});

describe("zoom", () => {
  it("steps by one pixel, resets to 16 and persists each change", async () => {
    const cache = openDiskCache(async () => createMemoryStore({ [keys.zoom]: "18" }));
    await cache.onReady;
    const root = document.createElement("html");
    const zoom = createRoot(() => createZoom(cache, root));
    expect(root.style.fontSize).toBe("18px");
    zoom.zoomIn();
    zoom.zoomIn();
    zoom.zoomIn();
    expect([zoom.zoom(), root.style.fontSize]).toEqual([21, "21px"]);
    zoom.zoomReset();
    await Promise.resolve();
    expect([root.style.fontSize, cache.getItem(keys.zoom)]).toEqual(["16px", "16"]);
  });
});

describe("theme", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["auto", true, "dark"],
    ["", false, "light"],
    [undefined, true, "dark"],
  ])("setting %j with a dark system %s is %s", (setting, systemDark, theme) => {
    expect(effectiveTheme(setting, systemDark)).toBe(theme);
  });

  it("writes the effective theme to data-theme as the setting changes", () => {
    const root = document.createElement("html");
    const [setting, setSetting] = createSignal<string | undefined>("light");
    createRoot(() => createTheme(setting, root));
    expect(root.getAttribute("data-theme")).toBe("light");
    setSetting("dark");
    expect(root.getAttribute("data-theme")).toBe("dark");
  });

  it("gives the window's title bar the setting, and the desktop's colours for auto", () => {
    const asked: ("dark" | "light" | null)[] = [];
    const none = () => Promise.reject(new Error("not here"));
    setWindowFacility({ scaleFactor: none, outerPosition: none, outerSize: none, create: none, setTitle: none, close: none, setTheme: async (t) => void asked.push(t) });
    const [setting, setSetting] = createSignal<string | undefined>("dark");
    createRoot(() => createTheme(setting, document.createElement("html")));
    for (const next of ["light", "auto", "dark"]) setSetting(next);
    expect(asked).toEqual(["dark", "light", null, "dark"]);
  });
});
