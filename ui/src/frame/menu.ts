import { listenOnWindow, type UnlistenFn } from "../ipc";

type MenuId = "settings" | "new_window" | "close_window_custom" | "zoom_in" | "zoom_out" | "zoom_reset";

const MENU_EVENT = "tessaryn:menu";

// One handler per menu item id; a later registration replaces the earlier one.
export function createMenuHandlers() {
  const handlers = new Map<string, () => unknown>();
  return {
    onMenuAction(id: MenuId, handler: () => unknown) {
      handlers.set(id, handler);
    },
    run(id: string): void {
      handlers.get(id)?.();
    },
    listen(): Promise<UnlistenFn> {
      return listenOnWindow<string>(MENU_EVENT, (e) => this.run(e.payload));
    },
  };
}

export const menuHandlers = createMenuHandlers();

// Which thing "close" closes: the terminal session that has the focus, the
// current tab when there are several, else the window.
export function closeTarget(state: { terminalFocused: boolean; tabCount: number }): "session" | "tab" | "window" {
  if (state.terminalFocused) return "session";
  return state.tabCount > 1 ? "tab" : "window";
}
