import type { ITerminalOptions, ITheme } from "@xterm/xterm";
import type { Theme } from "../frame/theme";

const DARK_TERMINAL_THEME: ITheme = {
  background: "#282a36",
  foreground: "#f8f8f2",
  cursor: "#f8f8f2",
  cursorAccent: "#282a36",
  selectionBackground: "#44475a",
  selectionForeground: "#f8f8f2",
  black: "#21222c",
  red: "#ff5555",
  green: "#50fa7b",
  yellow: "#f1fa8c",
  blue: "#bd93f9",
  magenta: "#ff79c6",
  cyan: "#8be9fd",
  white: "#f8f8f2",
  brightBlack: "#6272a4",
  brightRed: "#ff6e6e",
  brightGreen: "#69ff94",
  brightYellow: "#ffffa5",
  brightBlue: "#d6acff",
  brightMagenta: "#ff92df",
  brightCyan: "#a4ffff",
  brightWhite: "#ffffff",
};

const LIGHT_TERMINAL_THEME: ITheme = {
  background: "#fafafa",
  foreground: "#383a42",
  cursor: "#526eff",
  cursorAccent: "#fafafa",
  selectionBackground: "#e5e5e6",
  selectionForeground: "#383a42",
  black: "#383a42",
  red: "#e45649",
  green: "#50a14f",
  yellow: "#c18401",
  blue: "#4078f2",
  magenta: "#a626a4",
  cyan: "#0184bc",
  white: "#a0a1a7",
  brightBlack: "#696c77",
  brightRed: "#e45649",
  brightGreen: "#50a14f",
  brightYellow: "#c18401",
  brightBlue: "#4078f2",
  brightMagenta: "#a626a4",
  brightCyan: "#0184bc",
  brightWhite: "#d4d4d4",
};

export const terminalTheme = (theme: Theme): ITheme => (theme === "dark" ? DARK_TERMINAL_THEME : LIGHT_TERMINAL_THEME);

export const terminalFontSize = (rootFontSize: number) => rootFontSize - 4;

export function terminalOptions(theme: Theme, rootFontSize: number): ITerminalOptions {
  return {
    cursorBlink: true,
    cursorStyle: "bar",
    cursorInactiveStyle: "none",
    fontFamily: "'JetBrains Mono'",
    fontSize: terminalFontSize(rootFontSize),
    lineHeight: 1.2,
    scrollback: 5000,
    convertEol: true,
    theme: terminalTheme(theme),
  };
}

// Answers a promise settled once the pane's font is loaded (or failed to
// load), or nothing when it is loaded already.
export function fontLoaded(family: string, size: number, fonts: FontFaceSet | undefined = document.fonts): Promise<void> | undefined {
  const font = `${size}px ${family}`;
  if (!fonts || fonts.check(font)) return undefined;
  return fonts.load(font).then(
    () => undefined,
    () => undefined,
  );
}
