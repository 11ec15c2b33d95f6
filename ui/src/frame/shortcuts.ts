import { COMMAND_MODIFIER, isCommandPressed } from "./platform";

type KeyEventLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "preventDefault">;

interface Chord {
  key: string;
  ctrl: boolean;
  meta: boolean;
  alt: boolean;
  shift: boolean;
}

export interface Shortcut {
  name: string;
  chord: Chord;
  handler: (e: KeyEventLike) => unknown;
  layer: number;
  isActive: () => boolean;
}

const KEY_NAMES: Record<string, string> = { Esc: "Escape", "←": "ArrowLeft", "→": "ArrowRight", "↑": "ArrowUp", "↓": "ArrowDown" };

// ["Meta", "K"]: modifiers, then the key. "Meta" means the Command key, which
// is Control on this platform.
function parseKeys(keys: string[]): Chord {
  const chord: Chord = { key: "", ctrl: false, meta: false, alt: false, shift: false };
  keys.forEach((k, i) => {
    if (i === keys.length - 1) {
      chord.key = KEY_NAMES[k] ?? k;
      return;
    }
    const m = k === "Meta" ? COMMAND_MODIFIER : k;
    if (m === "Ctrl") chord.ctrl = true;
    else if (m === "Meta") chord.meta = true;
    else if (m === "Alt" || m === "Option") chord.alt = true;
    else if (m === "Shift") chord.shift = true;
  });
  return chord;
}

function matches(chord: Chord, e: KeyEventLike): boolean {
  const sameKey = chord.key.length === 1 ? chord.key.toLowerCase() === e.key.toLowerCase() : chord.key === e.key;
  return sameKey && chord.ctrl === e.ctrlKey && chord.meta === e.metaKey && chord.alt === e.altKey && chord.shift === e.shiftKey;
}

type FocusKind = "none" | "textField" | "button" | "textArea" | "select" | "editable";

export function focusKind(el: Element | null): FocusKind {
  if (!el) return "none";
  const tag = el.tagName;
  if (tag === "INPUT") return (el as HTMLInputElement).type === "button" || (el as HTMLInputElement).type === "submit" ? "button" : "textField";
  if (tag === "BUTTON") return "button";
  if (tag === "TEXTAREA") return "textArea";
  if (tag === "SELECT") return "select";
  if ((el as HTMLElement).isContentEditable || el.closest?.("[contenteditable=''],[contenteditable='true']")) return "editable";
  return "none";
}

// Key presses that belong to the focused field and never trigger a shortcut.
export function isTyping(e: KeyEventLike, focus: FocusKind): boolean {
  if (focus === "none") return false;
  const command = isCommandPressed(e);
  if (e.key === " ") return true;
  if (e.key.length === 1 && !command && !e.altKey) return true;
  const arrows = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"];
  if ((focus === "textArea" || focus === "select" || focus === "editable") && ["Home", "End", ...arrows].includes(e.key)) return true;
  if (focus === "textField" && (e.key === "ArrowLeft" || e.key === "ArrowRight")) return true;
  if (command && (e.key.toLowerCase() === "a" || e.key === "ArrowLeft" || e.key === "ArrowRight")) return true;
  return false;
}

// The window's shortcuts; one key press fires at most one of them, and only
// shortcuts of the highest layer with an active shortcut may fire.
export function createShortcutRegistry(focused: () => Element | null = () => document.activeElement) {
  const shortcuts: Shortcut[] = [];
  let layers = 0;

  function dispatch(e: KeyEventLike): boolean {
    const active = shortcuts.filter((s) => s.isActive());
    if (active.length === 0) return false;
    const top = Math.max(...active.map((s) => s.layer));
    const focus = focusKind(focused());
    if (e.key === "Backspace" && !e.ctrlKey && !e.metaKey && (focus === "none" || focus === "button")) {
      e.preventDefault();
      return true;
    }
    if (isTyping(e, focus)) return false;
    for (let i = shortcuts.length - 1; i >= 0; i--) {
      const s = shortcuts[i];
      if (s.layer !== top || !s.isActive() || !matches(s.chord, e)) continue;
      if (s.handler(e) === false) continue;
      e.preventDefault();
      return true;
    }
    return false;
  }

  return {
    register(keys: string[], handler: Shortcut["handler"], layer = 0, isActive: () => boolean = () => true): () => void {
      const s: Shortcut = { name: keys.join("+"), chord: parseKeys(keys), handler, layer, isActive };
      shortcuts.push(s);
      return () => {
        const at = shortcuts.indexOf(s);
        if (at >= 0) shortcuts.splice(at, 1);
      };
    },
    nextLayer: () => ++layers,
    dispatch,
  };
}

export type ShortcutRegistry = ReturnType<typeof createShortcutRegistry>;
