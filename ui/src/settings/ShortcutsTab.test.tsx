import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { keysLabel } from "../frame/platform";
import ShortcutsTab from "./ShortcutsTab";

const MAC_SYMBOLS = /[⌘⌃⌥⇧⏎⌫⇥]/;

describe("the Shortcuts tab", () => {
  it("names every key as this platform's applications do", () => {
    const host = document.createElement("div");
    const dispose = render(() => <ShortcutsTab />, host);
    const rows = new Map(
      [...host.querySelectorAll("[data-testid=shortcut]")].map((row) => [
        row.firstElementChild!.textContent!,
        row.querySelector("[data-testid=keys]")!.textContent!,
      ]),
    );
    dispose();
    for (const keys of rows.values()) expect(keys).not.toMatch(MAC_SYMBOLS);
    const expected: [action: string, keys: string][] = [
      ["Command Palette", "Ctrl+K"],
      ["Create Resource", "Ctrl+Shift+C"],
      ["Navigate Back", "Alt+←"],
      ["Open In New Tab and Focus", "Ctrl+Shift+Click"],
      ["Enable YAML Editing", "Ctrl+E"],
      ["Zoom In", "Ctrl++"],
      ["Navigate between rows", "↑ / ↓"],
      ["Select multiple rows", "Shift+↑ / ↓"],
      ["Select row", "Space"],
      ["Open in current tab", "Enter"],
      ["Open in new tab", "Ctrl+Enter"],
      ["Delete selected rows", "Ctrl+Backspace"],
      ["View Logs", "L"],
    ];
    expect(expected.map(([action]) => [action, rows.get(action)])).toEqual(expected);
  });

  it("labels a tooltip's keys the same way", () => {
    expect([["Meta", "Shift", "Enter"], ["Option", "→"], [" "]].map(keysLabel)).toEqual(["Ctrl+Shift+Enter", "Alt+→", "Space"]);
  });
});
