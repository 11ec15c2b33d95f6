import { createContext, useContext } from "solid-js";
import type { Theme } from "./theme";
import type { Zoom } from "./zoom";

export interface Frame {
  zoom: Zoom;
  theme: () => Theme;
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
