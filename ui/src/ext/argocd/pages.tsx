import { IconRefresh } from "@tabler/icons-solidjs";
import { createMemo, For, Show, untrack, type JSX } from "solid-js";
import { PageButton } from "../../actions/PageButtons";
import { ExternalLink } from "../../components/ExternalLink";
import { STATUS_TEXT, type StatusColors } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import { YamlBlock } from "../../detail/YamlBlock";
import type { TabViewProps } from "../../tabs/views";
import { KindPage } from "../../kindkit/KindPage";
import { list, obj, text, texts, type Json } from "../../kindkit/json";
import { formatAge, useTicker } from "../../table/age";
import { Dash } from "../../table/Muted";
import { sharedColumns } from "../../table/sharedColumns";
import { resourceCache } from "../../watch/resourceCache";
import type { ObjectRef, WatchedObject } from "../../watch/types";
import { useResourceList } from "../../watch/useResourceList";
import { outsideLink, revisionLink } from "./links";
import { ARGO_VERSION, automationOf, destinationOf, healthColors, healthStatusOf, sourcesOf, syncColors, syncStatusOf } from "./rows";
import { openSync } from "./sync";
import { historyRows } from "./history";
import { apiVersionOf, cardStatus, managedWorkloads, watchGroups, type ManagedWorkload, type WatchGroup } from "./workloads";

const Coloured = (props: { word: string; colors: StatusColors }) => (
  <span class={`font-medium ${STATUS_TEXT[props.colors(props.word)]}`} data-status-color={props.colors(props.word)}>
    {props.word}
  </span>
);

const yes = (on: boolean) => <span class={on ? STATUS_TEXT.success : ""}>{on ? "Yes" : "No"}</span>;

// An address as a link when it is one the browser may open, else as text.
function Address(props: { address: string; text?: string }) {
  return (
    <Show when={outsideLink(props.address)} fallback={<span data-testid="address-text">{props.text ?? props.address}</span>}>
      {(href) => <ExternalLink href={href()}>{props.text ?? props.address}</ExternalLink>}
    </Show>
  );
}

function Ago(props: { timestamp: string; prefix?: string }) {
  const now = useTicker(60_000);
  const at = () => Date.parse(props.timestamp);
  return <Show when={!Number.isNaN(at())}>{`${props.prefix ?? ""}${formatAge(now() - at())} ago`}</Show>;
}

const SOURCE_FIELDS = new Set(["repoURL", "targetRevision", "chart", "path"]);

function Source(props: { source: Json }) {
  const repo = () => text(props.source.repoURL);
  const revision = () => text(props.source.targetRevision);
  const rest = () => Object.fromEntries(Object.entries(props.source).filter(([k]) => !SOURCE_FIELDS.has(k)));
  return (
    <div class="col-span-6 flex flex-col gap-0.5 text-sm" data-testid="source">
      <Show when={repo()} fallback={<span class="text-muted">—</span>}>
        <Address address={repo()} />
      </Show>
      <Show when={revision()}>
        <span>
          {"Target Revision: "}
          <Show when={revisionLink(repo(), revision())} fallback={revision()}>
            {(href) => <ExternalLink href={href()}>{revision()}</ExternalLink>}
          </Show>
        </span>
      </Show>
      <Show when={text(props.source.chart)}>{(chart) => <span>Chart: {chart()}</span>}</Show>
      <Show when={text(props.source.path)}>{(path) => <span>Path: {path()}</span>}</Show>
      <Show when={Object.keys(rest()).length > 0}>
        <YamlBlock value={rest()} autoHeight />
      </Show>
    </div>
  );
}

const groupKey = (g: Pick<WatchGroup, "apiVersion" | "kind" | "namespace">) => `${g.apiVersion}\u0000${g.kind}\u0000${g.namespace}`;

function Card(props: { context: string; workload: ManagedWorkload; loading: boolean; object: Json | undefined }) {
  const live = () => (props.object ? cardStatus(props.workload.kind, props.object) : undefined);
  return (
    <div class="flex flex-col gap-1 rounded border border-line p-2 text-sm" data-testid="workload-card">
      <span class="text-xs text-muted">{props.workload.kind}</span>
      <ObjectLink to={{ context: props.context, apiVersion: props.workload.apiVersion, kind: props.workload.kind, namespace: props.workload.namespace || undefined, name: props.workload.name }} />
      <Show when={!props.loading} fallback={<span class="animate-pulse text-muted" data-testid="card-loading">Loading…</span>}>
        <Show when={live()} fallback={<Coloured word="Unknown" colors={() => "error"} />}>
          {(s) => (
            <>
              <Coloured word={s().status} colors={s().colors} />
              <Show when={s().progress}>
                {(p) => (
                  <div class="flex items-center gap-2 text-xs">
                    <progress class="h-1.5 flex-1" value={p().ready} max={Math.max(p().desired, 1)} />
                    <span>{`${p().ready}/${p().desired}`}</span>
                  </div>
                )}
              </Show>
            </>
          )}
        </Show>
      </Show>
    </div>
  );
}

// The cards of one (apiVersion, kind, namespace): one watcher for all of them.
function GroupCards(props: { context: string; group: () => WatchGroup | undefined; workloads: () => ManagedWorkload[] }) {
  const view = useDetailView();
  const first = untrack(props.group)!;
  const list = useResourceList(first.apiVersion, first.kind, sharedColumns({ apiVersion: first.apiVersion, kind: first.kind, namespaced: first.namespace !== "" }), {
    contexts: () => [props.context],
    namespaces: () => (first.namespace ? [first.namespace] : []),
    customFilter: (row) => props.group()?.names.has(row.name) ?? false,
    isSleeping: view.isSleeping,
  });
  const objectOf = (w: ManagedWorkload) => {
    const row = list.state.rows.find((r) => r.name === w.name);
    void row?.resourceVersion;
    return row ? resourceCache().get({ context: props.context, apiVersion: w.apiVersion, kind: w.kind, namespace: w.namespace || undefined, name: w.name }) : undefined;
  };
  return (
    <For each={props.workloads()}>{(w) => <Card context={props.context} workload={w} loading={list.status.loading} object={objectOf(w) as Json | undefined} />}</For>
  );
}

function Workloads(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const workloads = createMemo(() => managedWorkloads(obj(props.object.status)));
  const groups = createMemo(() => watchGroups(workloads()));
  const keys = createMemo(() => groups().map(groupKey), undefined, { equals: (a, b) => a.join("\n") === b.join("\n") });
  return (
    <Show when={workloads().length > 0}>
      <SubTitle name="Workloads" />
      <div class="col-span-6 grid grid-cols-4 gap-2" data-testid="workloads">
        <For each={keys()}>
          {(key) => {
            const group = () => groups().find((g) => groupKey(g) === key);
            return <GroupCards context={props.objectRef.context} group={group} workloads={() => workloads().filter((w) => groupKey(w) === key)} />;
          }}
        </For>
      </div>
    </Show>
  );
}

function ApplicationOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  const status = () => obj(props.object.status);
  const sync = () => syncStatusOf(props.object);
  const health = () => healthStatusOf(props.object);
  const automation = () => automationOf(spec());
  const conditions = () => list(status().conditions);
  const info = () => list(spec().info).filter((i) => text(i.name) !== "");
  const sources = () => sourcesOf(spec());
  const destination = () => destinationOf(spec());
  const externalURLs = () => texts(obj(status().summary).externalURLs);
  return (
    <FieldGrid columns={6}>
      <Field name="Project">
        <ObjectLink to={{ context: props.objectRef.context, apiVersion: ARGO_VERSION, kind: "AppProject", namespace: props.objectRef.namespace, name: text(spec().project) || "default" }} />
      </Field>
      <Field name="Sync Status" span={2}>
        <div class="flex flex-col">
          <Coloured word={sync()} colors={syncColors} />
          <Show when={text(obj(status().sync).revision)}>{(r) => <span class="text-xs text-muted">{r()}</span>}</Show>
        </div>
      </Field>
      <Field name="Health" span={2}>
        <div class="flex flex-col">
          <span>
            <Coloured word={health()} colors={healthColors} />
            <Show when={text(obj(status().health).lastTransitionTime)}>{(t) => <Ago timestamp={t()} prefix=" " />}</Show>
          </span>
          <span class="text-xs text-muted">{`${list(status().resources).length} resources`}</span>
        </div>
      </Field>
      <Field name="">
        <div class="flex flex-col" data-testid="automation">
          <span>Auto-sync: {yes(automation().autoSync)}</span>
          <Show when={automation().autoSync}>
            <span>Prune: {yes(automation().prune)}</span>
            <span>Self-heal: {yes(automation().selfHeal)}</span>
          </Show>
        </div>
      </Field>
      <Show when={conditions().length > 0}>
        <Field name="Conditions" span={6}>
          <div class="flex flex-col" data-testid="app-conditions">
            <For each={conditions()}>{(c) => <span class={STATUS_TEXT.error}>{`${text(c.type)}: ${text(c.message)}`}</span>}</For>
          </div>
        </Field>
      </Show>
      <For each={info()}>
        {(entry) => (
          <Field name={text(entry.name)}>
            <Show when={text(entry.value).startsWith("http")} fallback={text(entry.value)}>
              <Address address={text(entry.value)} />
            </Show>
          </Field>
        )}
      </For>
      <SubTitle name={sources().length > 0 ? "Sources" : "Source"} />
      <Show when={sources().length > 0} fallback={<div class="col-span-6 text-muted">—</div>}>
        <For each={sources()}>{(s) => <Source source={s} />}</For>
      </Show>
      <SubTitle name="Destination" />
      <Field name="Cluster" span={6}>
        <div class="flex flex-col">
          <span>{destination().server || "-"}</span>
          <Show when={destination().namespace}>{(ns) => <span class="text-xs text-muted">Namespace: {ns()}</span>}</Show>
        </div>
      </Field>
      <Show when={externalURLs().length > 0}>
        <SubTitle name="External Links" />
        <div class="col-span-6 flex flex-col text-sm" data-testid="external-links">
          <For each={externalURLs()}>{(u) => <Address address={u} />}</For>
        </div>
      </Show>
      <Workloads object={props.object} objectRef={props.objectRef} />
    </FieldGrid>
  );
}

const CELL = "px-2 py-1 text-left";

function Table(props: { head: string[]; testId: string; children: JSX.Element }) {
  return (
    <table class="w-full text-sm" data-testid={props.testId}>
      <thead class="text-xs text-muted">
        <tr>
          <For each={props.head}>{(h) => <th class={CELL}>{h}</th>}</For>
        </tr>
      </thead>
      <tbody>{props.children}</tbody>
    </table>
  );
}

function ResourcesTab(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const resources = () => list(obj(props.object.status).resources);
  return (
    <div class="p-3">
      <Show when={resources().length > 0} fallback={<p class="text-sm text-muted">No resources reported.</p>}>
        <Table head={["Name", "Kind", "Namespace", "Sync Status"]} testId="app-resources">
          <For each={resources()}>
            {(r) => (
              <tr class="border-t border-line">
                <td class={CELL}>
                  <Show when={text(r.kind) && text(r.name)} fallback={text(r.name) || "-"}>
                    <ObjectLink
                      noTruncate
                      to={{ context: props.objectRef.context, apiVersion: apiVersionOf(r), kind: text(r.kind), namespace: text(r.namespace) || undefined, name: text(r.name) }}
                    />
                  </Show>
                </td>
                <td class={CELL}>{text(r.kind) || "-"}</td>
                <td class={CELL}>{text(r.namespace) || "-"}</td>
                <td class={CELL}>
                  <Coloured word={text(r.status) || "Unknown"} colors={syncColors} />
                </td>
              </tr>
            )}
          </For>
        </Table>
      </Show>
    </div>
  );
}

function HistoryTab(props: { object: WatchedObject }) {
  const now = useTicker(60_000);
  const rows = () => historyRows(props.object, now());
  return (
    <div class="p-3">
      <Show when={rows().length > 0} fallback={<p class="text-sm text-muted">No deployment history available.</p>}>
        <Table head={["#", "Revision", "Path / Chart", "Started At", "Deployed At"]} testId="app-history">
          <For each={rows()}>
            {(h) => (
              <tr class="border-t border-line">
                <td class={CELL}>{h.id}</td>
                <td class={`${CELL} font-mono`}>
                  <Show when={h.revision} fallback={<Dash />}>
                    <Show when={h.link} fallback={h.revision}>{(href) => <ExternalLink href={href()}>{h.revision}</ExternalLink>}</Show>
                  </Show>
                </td>
                <td class={CELL}>{h.what || "-"}</td>
                <td class={CELL}>{h.started || "-"}</td>
                <td class={CELL}>{h.deployed || "-"}</td>
              </tr>
            )}
          </For>
        </Table>
      </Show>
    </div>
  );
}

export function ApplicationView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion={ARGO_VERSION}
      kind="Application"
      deletable
      actions={(ref) => <PageButton label="Sync" icon={<IconRefresh size={14} />} onClick={() => openSync(ref)} />}
      middleTabs={[
        { name: "Resources", content: (object, ref) => <ResourcesTab object={object()} objectRef={ref} /> },
        { name: "History", content: (object) => <HistoryTab object={object()} /> },
      ]}
      overview={(object, ref) => <ApplicationOverview object={object()} objectRef={ref} />}
    />
  );
}
