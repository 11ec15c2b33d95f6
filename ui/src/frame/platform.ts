// The one place that decides which key is the Command key on this host and
// how keys are spelled.
// The key that plays the part of the Command key: Control on this platform.
export const COMMAND_MODIFIER = "Ctrl";

// Whether a key press or click is made with the Command key: that key held
// and the other of Control and Meta not, so that Control with the desktop's
// Meta key is no command here. Every keyboard and mouse handler asks this.
export function isCommandPressed(e: Pick<KeyboardEvent, "ctrlKey" | "metaKey">): boolean {
  return COMMAND_MODIFIER === "Ctrl" ? e.ctrlKey && !e.metaKey : e.metaKey && !e.ctrlKey;
}

// The names this platform's applications write for keys: words, not symbols.
const KEY_NAMES: Record<string, string> = { Meta: COMMAND_MODIFIER, Option: "Alt", " ": "Space" };

// One key as a label shows it ("Meta" → "Ctrl", " " → "Space").
export function keyName(key: string): string {
  return KEY_NAMES[key] ?? key;
}

// A key combination as a label shows it: "Ctrl+Shift+C".
export function keysLabel(keys: string[]): string {
  return keys.map(keyName).join("+");
}
