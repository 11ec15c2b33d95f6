import type { WindowFacility, WindowOptions } from "../host/interfaces";
import { closeWindow, createWebviewWindow, setWindowTheme, setWindowTitle, windowOuterPosition, windowOuterSize, windowScaleFactor } from "../command/commands";
import { transport } from "./transport";

// The shell's window operations on the window this page runs in; a new
// window is a web-view window of its own label.
export function nativeWindowFacility(): WindowFacility {
  const label = () => transport().label;
  return {
    scaleFactor: () => windowScaleFactor({ label: label() }),
    outerPosition: () => windowOuterPosition({ label: label() }),
    outerSize: () => windowOuterSize({ label: label() }),
    async create(newLabel: string, options: WindowOptions) {
      await createWebviewWindow({ options: { ...options, label: newLabel } });
    },
    async setTitle(value: string) {
      await setWindowTitle({ label: label(), value });
    },
    async setTheme(value: "dark" | "light" | null) {
      await setWindowTheme({ label: label(), value });
    },
    async close() {
      await closeWindow({ label: label() });
    },
  };
}
