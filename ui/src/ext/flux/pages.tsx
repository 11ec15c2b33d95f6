import { For, Show, type Accessor, type JSX } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { STATUS_TEXT } from "../../components/statusColor";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { YamlBlock } from "../../detail/YamlBlock";
import { KindPage } from "../../kindkit/KindPage";
import { cellClass, PlainTable } from "../../kindkit/PlainTable";
import { list, obj, text } from "../../kindkit/workloadFields";
import { AgeCell } from "../../table/AgeCell";
import { Dash } from "../../table/Muted";
import type { ObjectRef, WatchedObject } from "../../watch";
import { RepositoryUrl, SourceLink, sourceTarget } from "./columns";
import { Ago, CommonFields, FluxActions, Inventory } from "./parts";
import {
  GIT_REPOSITORY,
  HELM_RELEASE,
  HELM_REPOSITORY,
  KUSTOMIZATION,
  gitRefs,
  helmReleaseChart,
  helmReleaseSource,
  helmReleaseStatus,
  helmReleaseStatusColors,
  helmRepositoryStatus,
  kustomizationSource,
  kustomizationStatus,
  kustomizationStatusColors,
  sourceStatus,
  sourceStatusColors,
  type SourceRef,
} from "./status";

type Page = (object: Accessor<WatchedObject>, ref: ObjectRef) => JSX.Element;

const spec = (o: WatchedObject) => obj(o.spec);
const status = (o: WatchedObject) => obj(o.status);

// The page's action bar reads the object the page watches.
function FluxPage(props: { view: TabViewProps; kind: { apiVersion: string; kind: string }; overview: Page; history?: (object: WatchedObject) => JSX.Element }) {
  let object: Accessor<WatchedObject | undefined> = () => undefined;
  return (
    <KindPage
      view={props.view}
      {...props.kind}
      setup={(o) => {
        object = o;
        return {};
      }}
      actions={(ref) => <FluxActions objectRef={ref} object={object()} />}
      deletable
      overview={props.overview}
      middleTabs={props.history ? [{ name: "History", content: (o) => props.history?.(o()) }] : undefined}
    />
  );
}

function Source(props: { objectRef: ObjectRef; source: SourceRef | undefined }) {
  return <SourceLink to={sourceTarget(props.objectRef.context, props.objectRef.namespace, props.source)} />;
}

// A labelled line under a field's main value: "Chart: podinfo".
function Line(props: { label: string; value: string | undefined }) {
  return (
    <div>
      <span class="text-muted">{props.label} </span>
      {props.value || "-"}
    </div>
  );
}

function NoEntries() {
  return (
    <div class="p-3">
      <Dash />
    </div>
  );
}

const helmReleaseOverview: Page = (object, ref) => {
  const chart = () => obj(obj(spec(object()).chart).spec);
  return (
    <>
      <FieldGrid columns={4}>
        <Field name="Source" span={2}>
          <Source objectRef={ref} source={helmReleaseSource(object().spec)} />
          <Line label="Chart:" value={helmReleaseChart(object().spec)} />
          <Line label="Version:" value={text(chart().version)} />
        </Field>
        <Field name="Revision" span={2}>{text(status(object()).lastAttemptedRevision) || undefined}</Field>
        <CommonFields
          kind="HelmRelease"
          object={object()}
          status={helmReleaseStatus(object().status)}
          colors={helmReleaseStatusColors}
          beforeConditions={
            <>
              <Show when={text(spec(object()).targetNamespace)}>{(ns) => <Field name="Target Namespace" span={2}>{ns()}</Field>}</Show>
              <Show when={text(spec(object()).releaseName)}>{(name) => <Field name="Release Name" span={2}>{name()}</Field>}</Show>
            </>
          }
        />
      </FieldGrid>
      <SubTitle name="Values" />
      <YamlBlock value={spec(object()).values ?? {}} autoHeight testId="helm-values" />
      <Inventory context={ref.context} status={object().status} />
    </>
  );
};

function HelmReleaseHistory(props: { object: WatchedObject }) {
  const history = () => list(status(props.object).history).map(obj);
  return (
    <Show when={history().length > 0} fallback={<NoEntries />}>
      <div class="p-3" data-testid="history">
        <PlainTable titles={["#", "Chart Version", "App Version", "Status"]}>
          <For each={history()}>
            {(h) => (
              <tr data-testid="history-entry">
                <td class={cellClass}>{typeof h.version === "number" ? String(h.version) : <Dash />}</td>
                <td class={cellClass}>{text(h.chartVersion) || <Dash />}</td>
                <td class={cellClass}>{text(h.appVersion) || <Dash />}</td>
                <td class={cellClass}>
                  <Show when={text(h.lastDeployed)} fallback={text(h.status) || <Dash />}>
                    <Ago time={text(h.lastDeployed)} before={`${text(h.status)} `} />
                  </Show>
                </td>
              </tr>
            )}
          </For>
        </PlainTable>
      </div>
    </Show>
  );
}

const kustomizationOverview: Page = (object, ref) => {
  const applied = () => text(status(object()).lastAppliedRevision);
  const attempted = () => text(status(object()).lastAttemptedRevision);
  return (
    <>
      <FieldGrid columns={4}>
        <Field name="Source" span={2}>
          <Source objectRef={ref} source={kustomizationSource(object().spec)} />
          <Show when={text(spec(object()).path)}>{(path) => <Line label="Path:" value={path()} />}</Show>
        </Field>
        <Field name="Revision" span={2}>
          <Show when={applied() || attempted()}>
            <div data-testid="revisions">
              <div>{`${applied() || "-"} (Applied)`}</div>
              <Show when={attempted() && attempted() !== applied()}>
                <div>{`${attempted()} (Attempted)`}</div>
              </Show>
            </div>
          </Show>
        </Field>
        <CommonFields kind="Kustomization" object={object()} status={kustomizationStatus(object().status)} colors={kustomizationStatusColors} />
      </FieldGrid>
      <Inventory context={ref.context} status={object().status} prune={typeof spec(object()).prune === "boolean" ? (spec(object()).prune as boolean) : undefined} />
    </>
  );
};

function KustomizationHistory(props: { object: WatchedObject }) {
  const history = () => list(status(props.object).history).map(obj);
  const age = (v: unknown) => (text(v) ? <AgeCell timestamp={text(v)} /> : <Dash />);
  return (
    <Show when={history().length > 0} fallback={<NoEntries />}>
      <div class="p-3" data-testid="history">
        <PlainTable titles={["Revision", "Status", "First Reconciled", "Duration", "Total Reconciliations"]}>
          <For each={history()}>
            {(h) => (
              <tr data-testid="history-entry">
                <td class={cellClass}>{text(obj(h.metadata).revision) || <Dash />}</td>
                <td class={cellClass}>
                  <Show when={text(h.lastReconciledStatus)} fallback={<Dash />}>
                    {(s) => <span class={STATUS_TEXT[kustomizationStatusColors(s())]}>{s()}</span>}
                  </Show>{" "}
                  <Show when={text(h.lastReconciled)}>
                    <Ago time={text(h.lastReconciled)} />
                  </Show>
                </td>
                <td class={cellClass}>{age(h.firstReconciled)}</td>
                <td class={cellClass}>{text(h.lastReconciledDuration) || <Dash />}</td>
                <td class={cellClass}>{typeof h.totalReconciliations === "number" ? String(h.totalReconciliations) : <Dash />}</td>
              </tr>
            )}
          </For>
        </PlainTable>
      </div>
    </Show>
  );
}

function LastUpdate(props: { object: WatchedObject }) {
  return (
    <Field name="Last Update">
      <AgeCell timestamp={text(obj(status(props.object).artifact).lastUpdateTime) || undefined} />
    </Field>
  );
}
const revision = (o: WatchedObject) => text(obj(status(o).artifact).revision);

const gitRepositoryOverview: Page = (object) => (
  <FieldGrid columns={4}>
    <Field name="Repository URL" span={4}>
      <RepositoryUrl url={text(spec(object()).url) || undefined} />
      <For each={gitRefs(object().spec)}>{(r) => <Line label={`${r.label}:`} value={r.value} />}</For>
    </Field>
    <Field name="Revision">{revision(object()) || undefined}</Field>
    <CommonFields kind="GitRepository" object={object()} status={sourceStatus(object().status)} colors={sourceStatusColors} afterStatus={<LastUpdate object={object()} />} />
  </FieldGrid>
);

const helmRepositoryOverview: Page = (object) => (
  <FieldGrid columns={4}>
    <Field name="Repository URL" span={2}>
      <RepositoryUrl url={text(spec(object()).url) || undefined} />
      <Show when={revision(object())}>{(r) => <Line label="Revision:" value={r()} />}</Show>
    </Field>
    <CommonFields
      kind="HelmRepository"
      object={object()}
      status={helmRepositoryStatus(object().spec, object().status)}
      colors={sourceStatusColors}
      afterStatus={<LastUpdate object={object()} />}
    />
  </FieldGrid>
);

export const HelmReleaseView = (props: TabViewProps) => (
  <FluxPage view={props} kind={HELM_RELEASE} overview={helmReleaseOverview} history={(o) => <HelmReleaseHistory object={o} />} />
);

export const KustomizationView = (props: TabViewProps) => (
  <FluxPage view={props} kind={KUSTOMIZATION} overview={kustomizationOverview} history={(o) => <KustomizationHistory object={o} />} />
);

export const GitRepositoryView = (props: TabViewProps) => <FluxPage view={props} kind={GIT_REPOSITORY} overview={gitRepositoryOverview} />;

export const HelmRepositoryView = (props: TabViewProps) => <FluxPage view={props} kind={HELM_REPOSITORY} overview={helmRepositoryOverview} />;
