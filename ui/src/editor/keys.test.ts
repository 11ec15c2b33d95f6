import { describe, expect, it } from "vitest";
import { isPasteKey, passesToWindow } from "./keys";
import { isWebAddress } from "./links";

const key = (k: string, mods: Partial<KeyboardEvent> = {}) => ({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe("editor keys", () => {
  it.each([
    [key("k", { ctrlKey: true }), false, true],
    [key("Enter", { ctrlKey: true }), false, true],
    [key("E", { ctrlKey: true }), false, true],
    [key("Escape"), false, true],
    [key("Escape"), true, false],
    [key("e"), false, false],
    [key("s", { ctrlKey: true }), false, false],
    [key("k", { ctrlKey: true, shiftKey: true }), false, false],
  ])("%o with a pop-up %s goes to the window: %s", (e, popup, expected) => {
    expect(passesToWindow(e, popup)).toBe(expected);
  });

  it("takes Ctrl+V as the shell's paste", () => {
    expect(isPasteKey(key("v", { ctrlKey: true }))).toBe(true);
    expect(isPasteKey(key("v", { ctrlKey: true, shiftKey: true }))).toBe(false);
  });
});

describe("links in editor texts", () => {
  it.each([
    ["https://example.com/a?b", true],
    ["http://10.0.0.1:8080", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["tessaryn://new_window/explore", false],
    ["not a url", false],
  ])("%s opens: %s", (uri, opens) => {
    expect(isWebAddress(uri)).toBe(opens);
  });
});
