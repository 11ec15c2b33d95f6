import { createEffect, createMemo, Match, Show, Switch, type JSX } from "solid-js";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../tabs/views";
import { writeClipboardText } from "../ipc/clipboard";
import { RefreshMetricsButton } from "../metrics/RefreshMetricsButton";
import type { RefreshOptions } from "../metrics/refresh";
import { ListNamespaces } from "../namespaces/ListNamespaces";
import { copyPermalink } from "../routes/copyPermalink";
import type { ContextStatus, ResourceList } from "../watch";
import { ConnectionIndicator, connectionOf, showsCachedRows } from "../connection/ConnectionIndicator";

// The frame of both overviews: titles, the namespace selector where it
// applies, metrics refresh and the permalink, then the page.
export function OverviewFrame(props: {
  view: TabViewProps;
  title: string;
  tabPath: string;
  namespaced: boolean;
  refreshMetrics?: (options: RefreshOptions) => Promise<void>;
  children: JSX.Element;
}) {
  const contexts = useContexts();
  createEffect(() => props.view.setWindowTitle(`${props.title} — ${contexts.contextTitle()}`));
  createEffect(() => props.view.setTabTitle(props.title));
  return (
    <div class="flex h-full flex-col overflow-auto" data-testid="overview-page">
      <div class="flex items-center gap-2 border-b border-line px-3 py-2 text-xs">
        <Show when={props.namespaced}>
          <ListNamespaces contexts={contexts.selectedContextNames} isSleeping={props.view.isSleeping} selected={props.view.namespaces()} onChange={props.view.setNamespaces} />
        </Show>
        <h1 class="text-sm font-semibold text-strong">{props.title}</h1>
        <span class="ml-auto" />
        <Show when={props.refreshMetrics}>{(refresh) => <RefreshMetricsButton refresh={(o) => refresh()(o)} isSleeping={props.view.isSleeping} />}</Show>
        <button
          class="rounded px-2 py-1 hover:bg-base-300"
          onClick={() => void copyPermalink(contexts.selectedContextNames(), props.namespaced ? props.view.namespaces() : [], props.tabPath, writeClipboardText)}
        >
          Copy Permalink
        </button>
      </div>
      <div class="flex flex-col gap-4 p-3">{props.children}</div>
    </div>
  );
}

// The lists a panel reads.
export interface Watched {
  contexts: () => string[];
  lists: ResourceList[];
}

// One status per context over several lists: a failure of any list, else
// unanswered while any list is, else connected.
export function combinedStatus(contexts: string[], perContexts: Record<string, ContextStatus | undefined>[]): Record<string, ContextStatus | undefined> {
  const out: Record<string, ContextStatus | undefined> = {};
  for (const context of contexts) {
    const statuses = perContexts.map((p) => p[context]);
    out[context] = statuses.find((s) => s?.error) ?? (statuses.some((s) => s === undefined) ? undefined : statuses[0]);
  }
  return out;
}

function useConnection(watched: Watched) {
  const perContext = createMemo(() =>
    combinedStatus(
      watched.contexts(),
      watched.lists.map((l) => l.status.perContext),
    ),
  );
  return { perContext, state: () => connectionOf(watched.contexts(), perContext()) };
}

export function Panel(props: { title: string; extra?: JSX.Element; testId: string; watched?: Watched; children: JSX.Element }) {
  return (
    <section class="flex flex-col gap-2 rounded-md border border-line bg-base-100 p-3 text-sm" data-testid={props.testId}>
      <div class="flex items-center gap-2">
        <h2 class="font-medium text-strong">{props.title}</h2>
        <Show when={props.watched}>{(w) => <PanelConnection watched={w()} />}</Show>
        {props.extra}
      </div>
      {props.children}
    </section>
  );
}

// The panel's connection, shown until every context answered and while one failed.
function PanelConnection(props: { watched: Watched }) {
  const connection = useConnection(props.watched);
  return (
    <Show when={connection.state() !== "connected"}>
      <ConnectionIndicator
        contexts={props.watched.contexts()}
        perContext={connection.perContext()}
        showing={props.watched.lists.some((l) => showsCachedRows(l.state.rows, l.status.perContext))}
        restart={() => props.watched.lists.forEach((l) => void l.restart())}
      />
    </Show>
  );
}

const Muted = (props: { children: string }) => (
  <p class="text-muted" data-testid="panel-empty">
    {props.children}
  </p>
);

// A panel's all-clear text. A panel that reads lists says it only once every
// context's watchers connected; until then it says what it waits for, and
// which contexts it could not read.
export function EmptyText(props: { children: string; watched?: Watched }) {
  return (
    <Show when={props.watched} fallback={<Muted>{props.children}</Muted>}>
      {(w) => {
        const connection = useConnection(w());
        const failed = () => w().contexts().filter((c) => connection.perContext()[c]?.error);
        return (
          <Switch fallback={<Muted>{props.children}</Muted>}>
            <Match when={connection.state() === "connecting"}>
              <p class="flex items-center gap-2 text-muted" data-testid="panel-connecting">
                <span class="inline-block h-3 w-3 animate-spin rounded-full border-2 border-soft/30 border-t-accent" />
                Connecting...
              </p>
            </Match>
            <Match when={connection.state() === "error"}>
              <p class="text-warn" data-testid="panel-not-read">{`Not connected to ${failed().join(", ")}.`}</p>
            </Match>
          </Switch>
        );
      }}
    </Show>
  );
}
