import { createContext, useContext } from "solid-js";
import type { TabViewProps } from "../explorer/views";

// The explorer tab a detail page is shown in, for the pieces inside it.
export const DetailViewContext = createContext<TabViewProps>();

export function useDetailView(): TabViewProps {
  const v = useContext(DetailViewContext);
  if (!v) throw new Error("outside a detail page");
  return v;
}
