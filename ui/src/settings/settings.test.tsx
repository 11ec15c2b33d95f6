import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { uiDefaults, type PreferencesContent } from "../preferences/content";
import { PreferencesProvider } from "../preferences/PreferencesProvider";
import { PREFERENCES_EVENT } from "../preferences/store";
import ExperimentalTab from "./ExperimentalTab";
import { CUSTOM_FAMILY_SAVE_DELAY_MS } from "./fontFamily";
import LogViewerTab from "./LogViewerTab";
import ProxyTab from "./ProxyTab";
import TerminalTab from "./TerminalTab";

let fake: FakeTransport;
let file: PreferencesContent;
let host: HTMLElement;
let dispose: (() => void) | undefined;

beforeEach(() => {
  fake = new FakeTransport();
  file = { ...uiDefaults(), logViewer: { fontSize: 12, fontFamily: "" }, experimental: { fieldManager: "ops" } };
  fake.answers.get_preferences = () => structuredClone(file);
  fake.answers.update_preferences = ({ content }) => void (file = content as PreferencesContent);
  fake.answers.is_appimage = () => false;
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
});

afterEach(() => {
  dispose?.();
  dispose = undefined;
  host.remove();
  setTransport(undefined);
  vi.useRealTimers();
});

async function show(Tab: () => unknown) {
  dispose = render(() => <PreferencesProvider>{Tab() as never}</PreferencesProvider>, host);
  await vi.waitFor(() => expect(fake.called("get_preferences").length).toBeGreaterThan(0));
  await Promise.resolve();
}

function type(input: HTMLInputElement, text: string) {
  input.value = text;
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

const families = () => fake.called("update_preferences").map((a) => (a.content as PreferencesContent).logViewer.fontFamily);

describe("the custom font family field", () => {
  it("saves 2000 ms after the last key stroke, and at once when the tab goes away", async () => {
    await show(() => <LogViewerTab />);
    vi.useFakeTimers();
    const field = await vi.waitFor(() => host.querySelector<HTMLInputElement>("input[aria-label='Custom font family']")!);
    type(field, "Hac");
    vi.advanceTimersByTime(CUSTOM_FAMILY_SAVE_DELAY_MS - 1);
    type(field, "Hack");
    vi.advanceTimersByTime(CUSTOM_FAMILY_SAVE_DELAY_MS - 1);
    expect(families()).toEqual([]);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(families()).toEqual(["Hack"]));
    type(field, "Hack Nerd");
    dispose?.();
    dispose = undefined;
    await vi.waitFor(() => expect(families()).toEqual(["Hack", "Hack Nerd"]));
  });
});

describe("the field manager", () => {
  it("is saved when the tab goes away, only when it changed", async () => {
    await show(() => <ExperimentalTab />);
    const field = host.querySelector<HTMLInputElement>("#settings-field-manager")!;
    await vi.waitFor(() => expect(field.value).toBe("ops"));
    field.dispatchEvent(new FocusEvent("blur"));
    type(field, "o p s 2");
    expect(field.value).toBe("ops2");
    dispose?.();
    dispose = undefined;
    await vi.waitFor(() => expect(fake.called("update_preferences")).toHaveLength(1));
    expect(file.experimental.fieldManager).toBe("ops2");
  });
});

// Each text field over a saved preference: how to find it, how it is saved
// once typed, and where the file keeps its value.
const savedFields = [
  {
    name: "the field manager",
    tab: () => <ExperimentalTab />,
    field: "#settings-field-manager",
    commit: (f: HTMLInputElement) => f.dispatchEvent(new FocusEvent("blur")),
    at: (c: PreferencesContent) => c.experimental.fieldManager,
    put: (c: PreferencesContent, v: string) => ({ ...c, experimental: { fieldManager: v } }),
  },
  {
    name: "the debug image",
    tab: () => <TerminalTab />,
    field: "#settings-debug-image",
    commit: (f: HTMLInputElement) => f.dispatchEvent(new FocusEvent("blur")),
    at: (c: PreferencesContent) => c.terminal.linux.image,
    put: (c: PreferencesContent, v: string) => ({ ...c, terminal: { ...c.terminal, linux: { image: v } } }),
  },
  {
    name: "the proxy address",
    tab: () => <ProxyTab />,
    field: "input[aria-label='Proxy address']",
    commit: (f: HTMLInputElement) => f.dispatchEvent(new Event("change")),
    at: (c: PreferencesContent) => (typeof c.proxy === "object" ? c.proxy.Manual : ""),
    put: (c: PreferencesContent, v: string) => ({ ...c, proxy: { Manual: v } }),
  },
];

describe.each(savedFields)("$name", ({ tab, field: selector, commit, at, put }) => {
  it("keeps what is typed while its save is being written, and shows a value saved elsewhere", async () => {
    file = put(file, "ops");
    let written: () => void = () => {};
    fake.answers.update_preferences = ({ content }) =>
      new Promise<void>((resolve) => (written = () => resolve(void (file = content as PreferencesContent))));
    await show(tab);
    const field = host.querySelector<HTMLInputElement>(selector)!;
    await vi.waitFor(() => expect(field.value).toBe("ops"));
    type(field, "mine");
    commit(field);
    await vi.waitFor(() => expect(fake.called("update_preferences")).toHaveLength(1));
    type(field, "other");
    written();
    await vi.waitFor(() => expect(at(file)).toBe("mine"));
    await new Promise((resolve) => setTimeout(resolve));
    expect(field.value).toBe("other");
    file = put(file, "theirs");
    fake.emit(PREFERENCES_EVENT, "main-other", null);
    await vi.waitFor(() => expect(field.value).toBe("theirs"));
  });
});
