import { createEffect, createMemo, createSignal, For, Show } from "solid-js";
import { Portal } from "solid-js/web";
import { CollapsiblePanel } from "../../components/CollapsiblePanel";
import { STATUS_TEXT, type StatusColor } from "../../components/statusColor";
import { useDetailView } from "../../detail/viewContext";
import { kindColumnsDef } from "../../kindkit/kindList";
import { diskCache } from "../../state/diskCache";
import { keys } from "../../state/keys";
import type { ColumnsDef } from "../../table/columns";
import { useResourceList, type Row } from "../../watch";
import { EmbeddedList } from "./EmbeddedList";
import { routeListSpec } from "./lists";
import { namesGateway, routeStatusColors, type ParentKey, type RouteKind } from "./rows";
import { statusSegments } from "./statusBar";
import { useGatewayApiVersion } from "./versions";

const PANELS: { key: "http" | "grpc" | "tls" | "tcp"; kind: RouteKind; title: string }[] = [
  { key: "http", kind: "HTTPRoute", title: "HTTP Routes" },
  { key: "grpc", kind: "GRPCRoute", title: "GRPC Routes" },
  { key: "tls", kind: "TLSRoute", title: "TLS Routes" },
  { key: "tcp", kind: "TCPRoute", title: "TCP Routes" },
];
type PanelKey = (typeof PANELS)[number]["key"];
type Expanded = Record<PanelKey, boolean>;

// The stored open state; anything unreadable counts as all closed.
function readExpanded(raw: string | null | undefined): Expanded {
  const out: Expanded = { http: false, grpc: false, tls: false, tcp: false };
  try {
    const stored = JSON.parse(raw ?? "{}") as Record<string, unknown>;
    for (const k of Object.keys(out) as PanelKey[]) out[k] = stored?.[k] === true;
  } catch {
    // all closed
  }
  return out;
}

const BAR: Record<StatusColor, string> = {
  success: "bg-status-success",
  warning: "bg-status-warning",
  error: "bg-status-error",
  info: "bg-status-info",
  muted: "bg-status-muted",
};

// The tooltip is drawn in the page's top layer, at the bar's place: above
// every part of the tables under it, their sticky headers included.
function StatusBar(props: { rows: Row[] }) {
  const bar = createMemo(() => statusSegments(props.rows.map((r) => String(r.status ?? "")), routeStatusColors));
  const total = () => bar().segments.reduce((n, s) => n + s.count, 0);
  const [tip, setTip] = createSignal<{ top: number; right: number }>();
  const show = (e: MouseEvent) => {
    const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
    setTip({ top: box.bottom + 4, right: Math.max(0, document.documentElement.clientWidth - box.right) });
  };
  return (
    <Show when={total() > 0}>
      <span class="relative flex py-1" onMouseEnter={show} onMouseLeave={() => setTip(undefined)}>
        <span class="flex h-1.5 w-24 overflow-hidden rounded bg-soft/20" data-testid="status-bar">
          <For each={bar().segments}>{(s) => <span class={BAR[s.color]} data-color={s.color} style={{ width: `${(s.count / total()) * 100}%` }} />}</For>
        </span>
        <Show when={tip()}>
          {(at) => (
            <Portal>
              <span
                class="fixed z-50 flex flex-col whitespace-nowrap rounded border border-line bg-base-200 px-2 py-1 text-xs text-strong shadow-lg"
                style={{ top: `${at().top}px`, right: `${at().right}px` }}
                role="tooltip"
                data-testid="status-bar-tooltip"
              >
                <For each={bar().counts}>{(c) => <span class={STATUS_TEXT[c.color]}>{`${c.count} ${c.status}`}</span>}</For>
              </span>
            </Portal>
          )}
        </Show>
      </span>
    </Show>
  );
}

const columnsOf = new Map<string, ColumnsDef>();

function RoutePanel(props: {
  kind: RouteKind;
  apiVersion: string;
  title: string;
  context: string;
  gateway: { namespace: string; name: string };
  expanded: boolean;
  onToggle: (open: boolean) => void;
  onLoaded: (count: number | undefined) => void;
}) {
  const view = useDetailView();
  const apiVersion = () => props.apiVersion;
  const columns = () => {
    const id = `${apiVersion()}/${props.kind}`;
    let def = columnsOf.get(id);
    if (!def) columnsOf.set(id, (def = kindColumnsDef(routeListSpec(props.kind, apiVersion(), false))));
    return def;
  };
  const routes = useResourceList(apiVersion(), props.kind, columns(), {
    contexts: () => [props.context],
    namespaces: () => [],
    customFilter: (row) => namesGateway((row.parents as ParentKey[] | undefined) ?? [], props.gateway),
    isSleeping: view.isSleeping,
  });
  const loading = () => routes.status.loading;
  createEffect(() => props.onLoaded(loading() ? undefined : routes.state.rows.length));
  return (
    <Show when={loading() || routes.state.rows.length > 0}>
      <CollapsiblePanel
        testId={`routes-${props.kind}`}
        title={props.title}
        expanded={props.expanded}
        onToggle={props.onToggle}
        headerEnd={
          <>
            <StatusBar rows={routes.state.rows} />
            <Show when={!loading()} fallback={<span class="h-3 w-3 animate-spin rounded-full border-2 border-line border-t-accent" data-testid="panel-spinner" />}>
              <span class="flex h-5 min-w-5 items-center justify-center rounded-full bg-soft/20 px-1 text-xs tabular-nums" data-testid="panel-count">
                {routes.state.rows.length}
              </span>
            </Show>
          </>
        }
      >
        <div style={{ height: `${Math.min(20, routes.state.rows.length + 1) * 2 + 1}rem` }}>
          <EmbeddedList listId={`Gateway-routes-${props.kind}`} apiVersion={apiVersion()} kind={props.kind} columnsDef={columns()} list={routes} rows={routes.state.rows} />
        </div>
      </CollapsiblePanel>
    </Show>
  );
}

// The routes attached to a gateway, one panel per route kind.
export function RoutePanels(props: { context: string; namespace: string; name: string }) {
  const key = () => keys.gatewayRoutesExpanded(props.context, props.namespace, props.name);
  const [expanded, setExpanded] = createSignal(readExpanded(diskCache().getItem(key())));
  const [counts, setCounts] = createSignal<Partial<Record<PanelKey, number | undefined>>>({});
  const empty = () => PANELS.every((p) => counts()[p.key] === 0);
  const toggle = (k: PanelKey, open: boolean) => {
    const next = { ...expanded(), [k]: open };
    setExpanded(next);
    void diskCache().setItem(key(), JSON.stringify(next));
  };
  return (
    <div class="col-span-full flex flex-col gap-2" data-testid="gateway-routes">
      <For each={PANELS}>
        {(p) => {
          const apiVersion = useGatewayApiVersion(p.kind);
          return (
          <Show when={apiVersion()} keyed>
          {(version) => (
          <RoutePanel
            kind={p.kind}
            apiVersion={version}
            title={p.title}
            context={props.context}
            gateway={{ namespace: props.namespace, name: props.name }}
            expanded={expanded()[p.key]}
            onToggle={(open) => toggle(p.key, open)}
            onLoaded={(n) => setCounts((c) => ({ ...c, [p.key]: n }))}
          />
          )}
          </Show>
          );
        }}
      </For>
      <Show when={empty()}>
        <p class="text-sm text-muted">No routes attached to this Gateway.</p>
      </Show>
    </div>
  );
}
