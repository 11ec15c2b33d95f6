import { createContext, useContext } from "solid-js";
import type { TabViewProps } from "../tabs/views";
import type { ObjectRef } from "../watch/types";

// The explorer tab a detail page is shown in, for the pieces inside it.
export const DetailViewContext = createContext<TabViewProps>();

export function useDetailView(): TabViewProps {
  const v = useContext(DetailViewContext);
  if (!v) throw new Error("outside a detail page");
  return v;
}

// The object a detail page shows, for the tabs every page has.
export const DetailObjectContext = createContext<() => ObjectRef | undefined>(() => undefined);
