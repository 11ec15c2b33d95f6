// The one place that decides how keys are spelled on this host.
// The key that plays the part of the Command key: Control on this platform.
export const COMMAND_MODIFIER = "Ctrl";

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
