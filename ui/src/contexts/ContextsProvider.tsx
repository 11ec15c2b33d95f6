import { useLocation } from "@solidjs/router";
import { createContext, createMemo, createResource, Match, Switch, useContext, type JSX } from "solid-js";
import { ErrorView } from "../components/ErrorView";
import { listContexts, resetState } from "../command";
import { parseContextsSegment } from "../routes/tabPath";
import { contextsList, contextTitle, type ContextEntry } from "./list";

export interface Contexts {
  contexts: () => ContextEntry[];
  duplicatedContexts: () => string[];
  selectedContextNames: () => string[];
  contextTitle: () => string;
  refetchAllContexts: () => Promise<void>;
  // Versions fetched this page, successful answers only.
  versions: Map<string, string>;
}

export const ContextsContext = createContext<Contexts>();

export function useContexts(): Contexts {
  const c = useContext(ContextsContext);
  if (!c) throw new Error("useContexts outside the contexts provider");
  return c;
}

// The selected contexts: the explorer address's `:contexts` segment.
function selectedFromPath(pathname: string): string[] {
  const parts = pathname.split("/");
  return parts[1] === "explore" && parts[2] !== undefined ? parseContextsSegment(parts[2]) : [];
}

// The contexts of one window, around all of its routes.
export function ContextsProvider(props: { children: JSX.Element }) {
  const location = useLocation();
  const [answer, { refetch }] = createResource(() => listContexts());
  const loaded = () => answer.state === "ready" || answer.state === "refreshing";
  const list = createMemo(() => contextsList(loaded() ? (answer() ?? []) : []));
  const selected = createMemo(() => selectedFromPath(location.pathname), undefined, {
    equals: (a, b) => a.length === b.length && a.every((n, i) => n === b[i]),
  });
  const value: Contexts = {
    contexts: () => list().contexts,
    duplicatedContexts: () => list().duplicates,
    selectedContextNames: selected,
    contextTitle: () => contextTitle(selected(), list().contexts),
    async refetchAllContexts() {
      await resetState();
      await refetch();
    },
    versions: new Map(),
  };
  return (
    <Switch>
      <Match when={answer.state === "errored"}>
        <ErrorView error={answer.error} />
      </Match>
      <Match when={!loaded()}>
        <div class="flex h-full flex-col items-center justify-center gap-3 text-sm" data-testid="contexts-loading">
          <div class="h-6 w-6 animate-spin rounded-full border-2 border-soft/30 border-t-accent" />
          Loading Kubernetes Contexts...
        </div>
      </Match>
      <Match when={true}>
        <ContextsContext.Provider value={value}>{props.children}</ContextsContext.Provider>
      </Match>
    </Switch>
  );
}
