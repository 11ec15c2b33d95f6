import { describe, expect, it, vi } from "vitest";
import { isPasteKey, passesToWindow } from "../editor/keys";
import { linkAction } from "../tabs/tabs";
import { handleListKey } from "../table/listKeys";
import { createRowMouse } from "../table/rowMouse";
import type { Selection } from "../table/selection";
import { paneKeyAction } from "../terminals/paneKeys";
import type { Row } from "../watch/types";
import { isCommandPressed } from "./platform";
import { isTyping } from "./shortcuts";

type Mods = { ctrlKey: boolean; metaKey: boolean };
const key = (k: string, mods: Mods, more: Partial<KeyboardEvent> = {}) =>
  ({ type: "keydown", key: k, altKey: false, shiftKey: false, target: null, ...mods, ...more, preventDefault: () => {} }) as unknown as KeyboardEvent;

const fakeSelection = () =>
  ({
    selected: () => new Set<string>(),
    selectAll: vi.fn(),
    toggle: vi.fn(),
    only: vi.fn(),
    extendTo: vi.fn(),
  }) as unknown as Selection & Record<"selectAll" | "toggle", ReturnType<typeof vi.fn>>;

// Each handler that gives the Command key a meaning, asked whether it took
// the press (or click) with the given modifiers as a command.
const handlers: [string, (m: Mods) => boolean][] = [
  ["a link click opens a tab", (m) => linkAction({ button: 0, shiftKey: false, ...m }) === "createTab"],
  ["the list selects all", (m) => {
    const selection = fakeSelection();
    handleListKey(key("a", m), { selection, shownKeys: () => [], menuOpen: () => false, closeMenu() {}, leave() {}, copy() {} });
    return selection.selectAll.mock.calls.length === 1;
  }],
  ["a row click toggles the row", (m) => {
    const selection = fakeSelection();
    createRowMouse(selection, {}).onRowClick({ button: 0, shiftKey: false, ...m } as MouseEvent, { context: "c", uid: "u" } as Row, 0);
    return selection.toggle.mock.calls.length === 1;
  }],
  ["a field keeps the word jump", (m) => isTyping(key("ArrowLeft", m), "button")],
  ["the editor passes the palette key on", (m) => passesToWindow(key("k", m), false)],
  ["the editor pastes through the shell", (m) => isPasteKey(key("v", m))],
  ["a terminal pane copies", (m) => paneKeyAction(key("C", m, { shiftKey: true })) === "copy"],
];

describe("the Command key", () => {
  // Control is the Command key here; Meta is the desktop's, alone or with Control.
  const presses: [string, Mods, boolean][] = [
    ["Control", { ctrlKey: true, metaKey: false }, true],
    ["Meta", { ctrlKey: false, metaKey: true }, false],
    ["Control+Meta", { ctrlKey: true, metaKey: true }, false],
    ["no modifier", { ctrlKey: false, metaKey: false }, false],
  ];

  it.each(presses)("%s is a command: %s", (_name, mods, command) => {
    expect(isCommandPressed(mods)).toBe(command);
  });

  it.each(handlers.flatMap(([name, took]) => presses.map(([press, mods, command]) => [name, press, took, mods, command] as const)))(
    "%s with %s only when that is a command",
    (_name, _press, took, mods, command) => {
      expect(took(mods)).toBe(command);
    },
  );
});
