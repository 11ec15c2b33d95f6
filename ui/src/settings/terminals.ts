import type { TerminalProgram } from "../preferences/content";

// The external terminal applications the native launcher knows on this platform.
export const TERMINAL_APPS = [
  { value: "Ghostty", label: "Ghostty" },
  { value: "Kitty", label: "Kitty" },
  { value: "WezTerm", label: "WezTerm" },
  { value: "Tabby", label: "Tabby" },
  { value: "Alacritty", label: "Alacritty" },
  { value: "GNOMETerminal", label: "GNOME Terminal" },
  { value: "Konsole", label: "Konsole" },
  { value: "Ptyxis", label: "Ptyxis" },
] as const;

type ProgramChoice = "InApp" | "Automatic" | "Custom";

export function programChoice(program: TerminalProgram): ProgramChoice {
  return typeof program === "object" ? "Custom" : program;
}

export function externalApp(program: TerminalProgram): string | undefined {
  return typeof program === "object" ? program.External : undefined;
}

export function terminalAppLabel(name: string): string {
  return TERMINAL_APPS.find((a) => a.value === name)?.label ?? name;
}
