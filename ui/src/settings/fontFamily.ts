// The log viewer's font family: which choice a saved family shows as, what
// each choice saves, and the font stack of the preview.

export type FontChoice = "jetbrains" | "system" | "custom";

const JETBRAINS_MONO = "JetBrains Mono";
const SYSTEM_MONOSPACE = "monospace";
export const SYSTEM_STACK = "ui-monospace, SFMono-Regular, Menlo, Consolas, 'Liberation Mono', monospace";

// Typing in the custom field saves this long after the last key stroke.
export const CUSTOM_FAMILY_SAVE_DELAY_MS = 2000;

export const FONT_CHOICES: { value: FontChoice; label: string }[] = [
  { value: "jetbrains", label: "JetBrains Mono" },
  { value: "system", label: "System Default" },
  { value: "custom", label: "Custom" },
];

export function fontChoiceOf(family: string): FontChoice {
  if (family === JETBRAINS_MONO) return "jetbrains";
  if (family === SYSTEM_MONOSPACE) return "system";
  return "custom";
}

// The family a choice saves; a custom choice starts empty.
export function familyOfChoice(choice: FontChoice): string {
  if (choice === "jetbrains") return JETBRAINS_MONO;
  if (choice === "system") return SYSTEM_MONOSPACE;
  return "";
}

export function previewFontStack(family: string): string {
  return family === "" || family === SYSTEM_MONOSPACE ? SYSTEM_STACK : `'${family}', monospace`;
}

export const FONT_SIZES = [10, 11, 12, 13, 14, 15, 16, 18, 20];
