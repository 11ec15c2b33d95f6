import { createEffect, Show, type JSX } from "solid-js";
import { useContexts } from "../contexts/ContextsProvider";
import type { TabViewProps } from "../explorer/views";
import { writeClipboardText } from "../ipc/clipboard";
import { RefreshMetricsButton } from "../metrics/RefreshMetricsButton";
import type { RefreshOptions } from "../metrics/refresh";
import { ListNamespaces } from "../namespaces/ListNamespaces";
import { copyPermalink } from "../routes/copyPermalink";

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

export function Panel(props: { title: string; extra?: JSX.Element; testId: string; children: JSX.Element }) {
  return (
    <section class="flex flex-col gap-2 rounded-md border border-line bg-base-100 p-3 text-sm" data-testid={props.testId}>
      <div class="flex items-center gap-2">
        <h2 class="font-medium text-strong">{props.title}</h2>
        {props.extra}
      </div>
      {props.children}
    </section>
  );
}

export const EmptyText = (props: { children: string }) => <p class="text-muted" data-testid="panel-empty">{props.children}</p>;
