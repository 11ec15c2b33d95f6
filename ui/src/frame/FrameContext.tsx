import { createContext, useContext } from "solid-js";
import type { Theme } from "./theme";
import type { Zoom } from "./zoom";

// The fields of the preferences the frame reads.
export interface Preferences {
  theme?: string;
  initialView?: string;
}

export interface Frame {
  zoom: Zoom;
  theme: () => Theme;
  // Undefined until the window's one read of the preferences has answered.
  preferences: () => Preferences | undefined;
}

export const FrameContext = createContext<Frame>();

function frame(): Frame {
  const f = useContext(FrameContext);
  if (!f) throw new Error("outside the application frame");
  return f;
}

export function useZoom(): () => number {
  return frame().zoom.zoom;
}

export function useTheme(): () => Theme {
  return frame().theme;
}

export function usePreferences(): () => Preferences | undefined {
  return frame().preferences;
}
