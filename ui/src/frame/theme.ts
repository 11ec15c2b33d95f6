import { createEffect, createSignal, onCleanup } from "solid-js";
import { setWindowTheme } from "./windows";

export type Theme = "dark" | "light";

export function effectiveTheme(setting: string | undefined, systemDark: boolean): Theme {
  if (setting === "dark" || setting === "light") return setting;
  return systemDark ? "dark" : "light";
}

// Keeps data-theme on the root element in step with the setting and, for
// "auto", with the system's colour scheme; the window's title bar follows the
// setting.
export function createTheme(setting: () => string | undefined, root: HTMLElement = document.documentElement) {
  const query = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : undefined;
  const [systemDark, setSystemDark] = createSignal(query?.matches ?? true);
  const onChange = (e: MediaQueryListEvent) => setSystemDark(e.matches);
  query?.addEventListener("change", onChange);
  onCleanup(() => query?.removeEventListener("change", onChange));
  const theme = () => effectiveTheme(setting(), systemDark());
  createEffect(() => root.setAttribute("data-theme", theme()));
  createEffect(() => void setWindowTheme(setting()).catch(() => {}));
  return theme;
}
