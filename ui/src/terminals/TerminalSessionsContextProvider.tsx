import { createContext, useContext, type JSX } from "solid-js";
import { createTerminalSessions, NOT_MOUNTED, type TerminalSessions } from "./sessions";

export interface TerminalSessionsContext extends TerminalSessions {
  // The dock's element, set while the dock is mounted.
  setDockElement: (element: HTMLElement | undefined) => void;
  // Closes the active session when the keyboard focus is in the dock and not
  // in another session's pane; answers whether it did.
  closeFocusedActiveSession: () => boolean;
}

export const PANE_ATTRIBUTE = "data-terminal-pane";

// Where the focus sits relative to the dock: outside it, in the dock but in no
// pane, or in the pane of the given session.
export function focusInDock(dock: HTMLElement | undefined, focused: Element | null): { inDock: boolean; paneSession?: string } {
  if (!dock || !focused || !dock.contains(focused)) return { inDock: false };
  const pane = focused.closest(`[${PANE_ATTRIBUTE}]`);
  return { inDock: true, paneSession: pane?.getAttribute(PANE_ATTRIBUTE) ?? undefined };
}

export function createTerminalSessionsContext(): TerminalSessionsContext {
  const sessions = createTerminalSessions();
  let dock: HTMLElement | undefined;
  return {
    ...sessions,
    setDockElement: (element) => (dock = element),
    closeFocusedActiveSession: () => {
      const where = focusInDock(dock, document.activeElement);
      const active = sessions.activeId();
      if (!where.inDock || !active) return false;
      if (where.paneSession !== undefined && where.paneSession !== active) return false;
      sessions.close(active).catch((e) => console.error("Failed closing terminal session", e));
      return true;
    },
  };
}

const unmounted: TerminalSessionsContext = {
  sessions: () => [],
  activeId: () => "",
  setActiveId: () => {},
  select: () => {},
  focusWanted: () => "",
  focusTaken: () => {},
  load: () => Promise.resolve(),
  create: () => Promise.reject(new Error(NOT_MOUNTED)),
  close: () => Promise.resolve(),
  setDockElement: () => {},
  closeFocusedActiveSession: () => false,
};

const Context = createContext<TerminalSessionsContext>(unmounted);

export function TerminalSessionsContextProvider(props: { value?: TerminalSessionsContext; children: JSX.Element }) {
  const value = props.value ?? createTerminalSessionsContext();
  return <Context.Provider value={value}>{props.children}</Context.Provider>;
}

export function useTerminalSessions(): TerminalSessionsContext {
  return useContext(Context);
}
