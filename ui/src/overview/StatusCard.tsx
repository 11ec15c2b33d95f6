import tippy, { type Instance } from "tippy.js";
import { createMemo, createSignal, For, onCleanup, Show, type Accessor } from "solid-js";
import { forgetClients } from "../command";
import { WarningIcon } from "../components/icons";
import { STATUS_TEXT, type StatusColor } from "../components/statusColor";
import { TabLink } from "../components/TabLink";
import { ConnectionDetails } from "../connection/ConnectionIndicator";
import { failedContexts } from "../connection/ConnectionFailure";
import { defaultWatchDeps, everyChange, identityConverter, useResourceList, type FieldSelectorTerm, type Row } from "../watch";
import { registerFallbackConverter } from "../watch/converters";
import type { ColumnsDef } from "../watch/columns";
import { CARD_LOADING_SHOWN_MS, cardShown, filteredListPath, filterTerm, summarizeCard, type RowColor } from "./cards";
import { CARD_MS, throttledMemo } from "./throttled";

const BAR_COLOR: Record<StatusColor, string> = {
  success: "bg-status-success",
  warning: "bg-status-warning",
  error: "bg-status-error",
  info: "bg-status-info",
  muted: "bg-status-muted",
};

export interface CardSpec {
  title: string;
  apiVersion: string;
  kind: string;
  colorOf?: RowColor;
  // The list the title opens, when not the kind's own.
  listPath?: string;
  // The Pods card recomputes less often.
  period?: number;
}

export interface CardWatch {
  contexts: Accessor<string[]>;
  namespaces: Accessor<string[]>;
  isSleeping: Accessor<boolean>;
  fieldSelector?: FieldSelectorTerm[];
}

const NO_COLUMNS: ColumnsDef = {};

const listPathOf = (spec: { apiVersion: string; kind: string }) => `/${spec.apiVersion}/${spec.kind}`;

// Restarts a watcher after dropping the clients of the contexts that failed,
// so that the next connection reads their configuration again.
async function reconnectFailed(perContext: Parameters<typeof failedContexts>[0], restart: () => void): Promise<void> {
  const contexts = Object.keys(failedContexts(perContext));
  try {
    await forgetClients({ contexts });
  } catch {
    // A client that cannot be dropped is made again anyway.
  }
  restart();
}

// The warning icon of a failed card with the connection details as its tooltip.
function FailedIcon(props: { contexts: string[]; perContext: Parameters<typeof failedContexts>[0]; restart: () => void }) {
  const details = (<ConnectionDetails contexts={props.contexts} perContext={props.perContext} showing={false} reconnect={() => void reconnectFailed(props.perContext, props.restart)} />) as HTMLElement;
  let tip: Instance | undefined;
  onCleanup(() => tip?.destroy());
  return (
    <span
      class="flex text-warn"
      data-testid="card-failed"
      ref={(el) => {
        tip = tippy(el, { content: details, interactive: true, maxWidth: 480, placement: "bottom-start", appendTo: () => document.body, delay: [200, 0] });
      }}
    >
      <WarningIcon class="h-4 w-4" />
    </span>
  );
}

// One kind's objects counted by status, each status a link to the list filtered by it.
export function StatusCard(props: { spec: CardSpec; watch: CardWatch }) {
  registerFallbackConverter(props.spec.apiVersion, props.spec.kind, identityConverter);
  const list = useResourceList(props.spec.apiVersion, props.spec.kind, NO_COLUMNS, {
    contexts: props.watch.contexts,
    namespaces: props.watch.namespaces,
    fieldSelector: props.watch.fieldSelector,
    isSleeping: props.watch.isSleeping,
  });
  const summary = throttledMemo(
    () => everyChange(list),
    (rows: readonly Row[]) => summarizeCard(rows, props.spec.colorOf),
    { period: props.spec.period ?? CARD_MS, empty: (s) => s.groups.length === 0 },
  );
  const [loadingLong, setLoadingLong] = createSignal(false);
  const timer = defaultWatchDeps.clock.setTimeout(() => setLoadingLong(true), CARD_LOADING_SHOWN_MS);
  onCleanup(() => defaultWatchDeps.clock.clearTimeout(timer));
  const failed = createMemo(() => Object.keys(failedContexts(list.status.perContext)).length > 0);
  const shown = () => cardShown({ rows: list.state.rows.length, failed: failed(), loading: list.status.loading, loadingLong: loadingLong() });
  const listPath = props.spec.listPath ?? listPathOf(props.spec);
  return (
    <Show when={shown()}>
      <section class="flex w-56 flex-col gap-2 rounded-md border border-line bg-base-100 p-3" data-testid="status-card" data-kind={props.spec.kind}>
        <div class="flex items-center gap-2">
          <TabLink path={listPath} class="font-medium text-strong hover:underline">
            {props.spec.title}
          </TabLink>
          <span class="ml-auto" />
          <Show when={list.status.loading}>
            <span class="inline-block h-3 w-3 animate-spin rounded-full border-2 border-soft/30 border-t-accent" data-testid="card-loading" />
          </Show>
          <Show when={failed()}>
            <FailedIcon contexts={props.watch.contexts()} perContext={list.status.perContext} restart={() => void list.restart()} />
          </Show>
        </div>
        <div class="flex h-1.5 overflow-hidden rounded bg-status-muted/30" data-testid="card-bar">
          <For each={summary().segments}>{(s) => <span class={BAR_COLOR[s.color]} style={{ width: `${s.share * 100}%` }} data-color={s.color} />}</For>
        </div>
        <ul class="flex flex-col gap-0.5 text-sm">
          <For each={summary().groups}>
            {(g) => (
              <li data-testid="card-status" data-color={g.color}>
                <TabLink path={filteredListPath(listPath, filterTerm("status", g.status))} class={`${STATUS_TEXT[g.color]} hover:underline`}>
                  {`${g.count} ${g.status}`}
                </TabLink>
              </li>
            )}
          </For>
        </ul>
      </section>
    </Show>
  );
}
