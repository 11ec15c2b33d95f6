import { describe, expect, it } from "vitest";
import { dockHeight, draggedHeight, heightOnOpen } from "./dockHeight";
import { paneKeyAction } from "./paneKeys";

describe("dock height", () => {
  it.each([
    ["14rem", true, "14rem"],
    ["2rem", true, "2rem"],
    ["60rem", true, "60rem"],
    ["12.5rem", true, "12.5rem"],
    ["61rem", true, "13rem"],
    ["1rem", true, "13rem"],
    ["200px", true, "13rem"],
    ["rem", true, "13rem"],
    [undefined, true, "13rem"],
    ["30rem", false, "2rem"],
  ])("stored %s with sessions %s reads %s", (stored, hasSessions, expected) => {
    expect(dockHeight(stored, hasSessions)).toBe(expected);
  });

  it.each([
    ["8rem", "14rem"],
    ["2rem", "14rem"],
    ["8.5rem", undefined],
    ["20rem", undefined],
    [undefined, undefined],
  ])("opening a terminal with %s stores %s", (stored, expected) => {
    expect(heightOnOpen(stored)).toBe(expected);
  });

  it("follows the pointer up and clamps to 2..60 rem", () => {
    expect(draggedHeight(208, 500, 300, 16)).toBe("25.5rem");
    expect(draggedHeight(208, 500, 800, 16)).toBe("2rem");
    expect(draggedHeight(208, 500, -2000, 16)).toBe("60rem");
    expect(draggedHeight(200, 500, 400, 20)).toBe("15rem");
  });
});

describe("keys in a pane", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
    ({ type: "keydown", key: k, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods }) as KeyboardEvent;
  it.each([
    [key("C", { ctrlKey: true, shiftKey: true }), "copy"],
    [key("V", { ctrlKey: true, shiftKey: true }), "paste"],
    [key("W", { ctrlKey: true, shiftKey: true }), "close"],
    [key("c", { ctrlKey: true }), "shell"],
    [key("v", { ctrlKey: true }), "shell"],
    [key("w", { ctrlKey: true }), "shell"],
    [key("k", { ctrlKey: true }), "shell"],
    [key("Tab", { ctrlKey: true, shiftKey: true }), "leave"],
    [key("Tab"), "shell"],
    [key("Tab", { shiftKey: true }), "shell"],
    [key("Tab", { ctrlKey: true }), "shell"],
    [key("F5"), "shell"],
    [key("C", { ctrlKey: true, shiftKey: true, altKey: true }), "shell"],
    [{ ...key("C", { ctrlKey: true, shiftKey: true }), type: "keyup" } as KeyboardEvent, "shell"],
  ])("%o does %s", (e, action) => {
    expect(paneKeyAction(e)).toBe(action);
  });
});
