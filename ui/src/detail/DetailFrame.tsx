import { createEffect, Match, Show, Switch, type JSX } from "solid-js";
import { WarningIcon } from "../components/icons";
import { TabLink } from "../components/TabLink";
import { useContexts } from "../contexts/ContextsProvider";
import { useTabs } from "../tabs/tabsContext";
import type { TabViewProps } from "../tabs/views";
import { useFavorites } from "../favorites/favorites";
import { writeClipboardText } from "../ipc/clipboard";
import { copyPermalink } from "../routes/copyPermalink";
import { AgeCell } from "../table/AgeCell";
import { Spinner } from "../table/ListView";
import { ConnectionFailure } from "../connection/ConnectionFailure";
import { ConnectionIndicator } from "../connection/ConnectionIndicator";
import type { ContextStatus, ObjectRef, WatchedObject } from "../watch/types";
import { objectPath } from "./ObjectLink";
import type { RefreshOptions } from "../metrics/refresh";
import { RefreshMetricsButton } from "../metrics/RefreshMetricsButton";
import { DetailObjectContext, DetailViewContext } from "./viewContext";
import { CopyButton } from "./CopyButton";
import { framePhase, notFoundTexts, windowTitleOf } from "./frameContent";

export interface DetailFrameProps {
  view: TabViewProps;
  objectRef: ObjectRef;
  loading: boolean;
  resource: WatchedObject | undefined;
  status: ContextStatus | undefined;
  // The page's metrics (with those of its child lists); the frame runs their timer and button.
  refreshMetrics?: (options: RefreshOptions) => Promise<void>;
  restart: () => void;
  children: JSX.Element;
}

function NotFoundPage(props: { objectRef: ObjectRef }) {
  const texts = () => notFoundTexts(props.objectRef);
  return (
    <div class="flex h-full flex-col items-center justify-center gap-2 text-center" data-testid="object-not-found">
      <WarningIcon class="h-8 w-8 text-warn" />
      <h2 class="text-lg font-semibold text-strong">{texts().heading}</h2>
      <p class="text-sm">{texts().text}</p>
      <p class="text-xs text-muted">{props.objectRef.context}</p>
    </div>
  );
}

function Header(props: DetailFrameProps) {
  const ref = () => props.objectRef;
  const favorites = useFavorites();
  const contexts = useContexts();
  const tabs = useTabs();
  const path = () => objectPath(ref());
  const tabPath = () => tabs.tabs().find((t) => t.id === props.view.tabId)?.path ?? path();
  return (
    <div class="flex shrink-0 items-center gap-2 border-b border-line px-3 py-2 text-sm" data-testid="detail-header">
      <span class="text-muted" data-testid="header-context">{ref().context}</span>
      <Show when={ref().kind !== "ControllerRevision"} fallback={<span>{ref().kind}</span>}>
        <TabLink path={`/${ref().apiVersion}/${ref().kind}`}>{ref().kind}</TabLink>
      </Show>
      <Show when={ref().namespace}>
        {(ns) => (
          <span>
            <TabLink path={`/v1/Namespace/${encodeURIComponent(ref().context)}/${ns()}`}>{ns()}</TabLink>/
          </span>
        )}
      </Show>
      <span class="font-semibold text-strong" data-testid="header-name">{ref().name}</span>
      <CopyButton text={ref().name} />
      <button
        class={favorites.isFavorite(path()) ? "text-amber-400" : "text-muted hover:text-strong"}
        title="Save as Favorite"
        aria-label="Save as Favorite"
        aria-pressed={favorites.isFavorite(path())}
        onClick={() => favorites.toggleFavorite(ref().name, path())}
      >
        {favorites.isFavorite(path()) ? "★" : "☆"}
      </button>
      <ConnectionIndicator contexts={[ref().context]} perContext={{ [ref().context]: props.status }} showing={props.resource !== undefined} restart={() => props.restart()} />
      <span class="text-xs text-muted" data-testid="header-age">
        <AgeCell timestamp={props.resource?.metadata?.creationTimestamp} />
      </span>
      <span class="ml-auto" />
      <Show when={props.refreshMetrics}>
        {(refresh) => <RefreshMetricsButton refresh={(o) => refresh()(o)} isSleeping={props.view.isSleeping} />}
      </Show>
      <button
        class="rounded px-2 py-1 text-xs hover:bg-base-300"
        onClick={() => void copyPermalink(contexts.selectedContextNames(), props.view.namespaces(), tabPath(), writeClipboardText)}
      >
        Copy Permalink
      </button>
    </div>
  );
}

// The frame every object page is built in: header, then the view's tabs.
export function DetailFrame(props: DetailFrameProps) {
  // After the first render: the titles live in the tab list that renders this view.
  createEffect(() => props.view.setWindowTitle(windowTitleOf(props.objectRef)));
  createEffect(() => props.view.setTabTitle(`${props.objectRef.kind}: ${props.objectRef.name}`));
  const phase = () => framePhase(props.loading, props.resource !== undefined, props.status?.error ?? false);
  return (
    <DetailViewContext.Provider value={props.view}>
      <DetailObjectContext.Provider value={() => props.objectRef}>
        <div class="flex h-full flex-col" data-testid="detail-frame" data-phase={phase()}>
          <Switch>
            <Match when={phase() === "spinner"}>
              <Spinner />
            </Match>
            <Match when={phase() === "not-found"}>
              <NotFoundPage objectRef={props.objectRef} />
            </Match>
            <Match when={phase() === "failure"}>
              <ConnectionFailure perContext={{ [props.objectRef.context]: props.status }} restart={() => props.restart()} />
            </Match>
            <Match when={phase() === "page"}>
              <Header {...props} />
              {props.children}
            </Match>
          </Switch>
        </div>
      </DetailObjectContext.Provider>
    </DetailViewContext.Provider>
  );
}
