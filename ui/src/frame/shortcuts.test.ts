import { describe, expect, it, vi } from "vitest";
import { createShortcutRegistry, isTyping, focusKind } from "./shortcuts";

function key(k: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) {
  return { key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods, preventDefault: vi.fn() };
}

function el(html: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host.firstElementChild!;
}

describe("typing rules", () => {
  it.each([
    ["k in a text field", key("k"), "<input>", true],
    ["Space on a button", key(" "), "<button></button>", true],
    ["Ctrl+K in a text field", key("k", { ctrlKey: true }), "<input>", false],
    ["Escape in a text field", key("Escape"), "<input>", false],
    ["ArrowLeft in a text field", key("ArrowLeft"), "<input>", true],
    ["ArrowUp in a text field", key("ArrowUp"), "<input>", false],
    ["ArrowUp in a text area", key("ArrowUp"), "<textarea></textarea>", true],
    ["Home in an editor", key("Home"), "<div contenteditable='true'></div>", true],
    ["Ctrl+A in a text field", key("a", { ctrlKey: true }), "<input>", true],
    ["Ctrl+ArrowRight in a text area", key("ArrowRight", { ctrlKey: true }), "<textarea></textarea>", true],
    ["k with nothing focused", key("k"), "<div></div>", false],
  ])("%s: typing %s", (_name, e, html, typing) => {
    expect(isTyping(e, focusKind(el(html)))).toBe(typing);
  });
});

describe("shortcut registry", () => {
  it("fires only the newest matching shortcut, passing over one that declines", () => {
    const r = createShortcutRegistry(() => null);
    const seen: string[] = [];
    r.register(["Meta", "K"], () => void seen.push("old"));
    r.register(["Ctrl", "k"], () => (seen.push("declines"), false));
    const e = key("K", { ctrlKey: true });
    expect(r.dispatch(e)).toBe(true);
    expect(seen).toEqual(["declines", "old"]);
    expect(e.preventDefault).toHaveBeenCalled();
    expect(r.dispatch(key("k"))).toBe(false);
    expect(r.dispatch(key("k", { ctrlKey: true, shiftKey: true }))).toBe(false);
  });

  it("lets only the highest active layer fire", () => {
    const r = createShortcutRegistry(() => null);
    const seen: string[] = [];
    r.register(["L"], () => void seen.push("logs"));
    r.register(["Meta", "K"], () => void seen.push("palette"));
    const modal = r.nextLayer();
    const close = r.register(["Esc"], () => void seen.push("close"), modal);
    r.dispatch(key("l"));
    r.dispatch(key("k", { ctrlKey: true }));
    r.dispatch(key("Escape"));
    close();
    r.dispatch(key("l"));
    expect(seen).toEqual(["close", "logs"]);
  });

  it("skips inactive shortcuts, and a layer with none active gives way", () => {
    const r = createShortcutRegistry(() => null);
    const seen: string[] = [];
    let tabActive = false;
    r.register(["R"], () => void seen.push("base"));
    r.register(["R"], () => void seen.push("tab"), r.nextLayer(), () => tabActive);
    r.dispatch(key("r"));
    tabActive = true;
    r.dispatch(key("r"));
    expect(seen).toEqual(["base", "tab"]);
  });

  it("in a field, k is typing while Ctrl+K fires", () => {
    const input = el("<input>");
    const r = createShortcutRegistry(() => input);
    const seen: string[] = [];
    r.register(["K"], () => void seen.push("k"));
    r.register(["Meta", "K"], () => void seen.push("palette"));
    r.dispatch(key("k"));
    r.dispatch(key("k", { ctrlKey: true }));
    expect(seen).toEqual(["palette"]);
  });

  it("swallows Backspace outside fields so the page does not go back", () => {
    let focus: Element | null = null;
    const r = createShortcutRegistry(() => focus);
    r.register(["Esc"], () => {});
    const outside = key("Backspace");
    r.dispatch(outside);
    focus = el("<input>");
    const inField = key("Backspace");
    r.dispatch(inField);
    expect([outside.preventDefault.mock.calls.length, inField.preventDefault.mock.calls.length]).toEqual([1, 0]);
  });
});
