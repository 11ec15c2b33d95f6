import type { Point, Size, WindowFacility, WindowOptions } from "../host/interfaces";
import { invoke } from "./invoke";
import { transport } from "./transport";

// The shell's window operations on the window this page runs in; a new
// window is a web-view window of its own label.
export function nativeWindowFacility(): WindowFacility {
  const label = () => transport().label;
  return {
    scaleFactor: () => invoke<number>("plugin:window|scale_factor", { label: label() }),
    outerPosition: () => invoke<Point>("plugin:window|outer_position", { label: label() }),
    outerSize: () => invoke<Size>("plugin:window|outer_size", { label: label() }),
    async create(newLabel: string, options: WindowOptions) {
      await invoke("plugin:webview|create_webview_window", { options: { ...options, label: newLabel } });
    },
    async setTitle(value: string) {
      await invoke("plugin:window|set_title", { label: label(), value });
    },
    async setTheme(value: "dark" | "light" | null) {
      await invoke("plugin:window|set_theme", { label: label(), value });
    },
    async close() {
      await invoke("plugin:window|close", { label: label() });
    },
  };
}
