import { createMemo, For, Show } from "solid-js";
import { genericMenus } from "../../actions/menus";
import { DeleteButton } from "../../actions/PageButtons";
import { STATUS_TEXT } from "../../components/statusColor";
import type { TabViewProps } from "../../tabs/views";
import { ActionBar } from "../../detail/ActionBar";
import type { Condition } from "../../detail/conditions";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { useDetailView } from "../../detail/viewContext";
import { YamlBlock } from "../../detail/YamlBlock";
import { KindPage } from "../../kindkit/KindPage";
import { kindColumnsDef, type KindListSpec } from "../../kindkit/kindList";
import { list, obj, text, texts, type Json } from "../../kindkit/json";
import { ChildList } from "../../table/ChildList";
import { Dash } from "../../table/Muted";
import { ConnectionIndicator } from "../../connection/ConnectionIndicator";
import { useResourceList } from "../../watch/useResourceList";
import type { FieldSelectorTerm, ObjectRef, Row, WatchedObject } from "../../watch/types";
import { DataPanel, DeclaredData } from "./DataPanel";
import { forceRefresh } from "./forceRefresh";
import { clusterExternalSecretListSpec, externalSecretListSpec } from "./lists";
import { RefLink } from "./RefLink";
import { EXTERNAL_SECRETS_VERSION, providerKey, providerName } from "./rows";
import { dataEntrySource } from "./sources";

const button = "rounded border border-line px-2 py-0.5 text-xs hover:bg-base-300";
const conditionsOf = (object: WatchedObject) => list(obj(object.status).conditions) as unknown as Condition[];

function Actions(props: { objectRef: ObjectRef }) {
  const view = useDetailView();
  return (
    <ActionBar tabId={view.tabId}>
      <button class={button} onClick={() => void forceRefresh(props.objectRef)}>
        Force Refresh
      </button>
      <DeleteButton object={props.objectRef} />
    </ActionBar>
  );
}

// The body an ExternalSecret's spec gives its page; a ClusterExternalSecret
// shows the ExternalSecret template it stamps out, without the target field.
function SecretSpecBody(props: { spec: Json; context: string; namespace: string; secretName: string; showTarget: boolean; refreshTime?: string; conditions: Condition[]; kind: string }) {
  const store = () => obj(props.spec.secretStoreRef);
  const target = () => obj(props.spec.target);
  const storeKind = () => text(store().kind) || "SecretStore";
  const declared = () => list(props.spec.data).map((entry) => ({ key: text(entry.secretKey), source: dataEntrySource(entry, props.spec) }));
  return (
    <FieldGrid>
      <Field name="Secret Store">
        <RefLink
          noTruncate
          to={{ context: props.context, apiVersion: EXTERNAL_SECRETS_VERSION, kind: storeKind(), namespace: storeKind() === "ClusterSecretStore" ? undefined : props.namespace, name: text(store().name) }}
        />
      </Field>
      <Show when={props.showTarget}>
        <Field name="Target Secret" span={3}>
          <RefLink noTruncate to={{ context: props.context, apiVersion: "v1", kind: "Secret", namespace: props.namespace, name: props.secretName }} />
        </Field>
      </Show>
      <Field name="Creation Policy">{text(target().creationPolicy) || "Owner"}</Field>
      <Field name="Deletion Policy">{text(target().deletionPolicy) || "Retain"}</Field>
      <Field name="Refresh Interval">{text(props.spec.refreshInterval)}</Field>
      <Field name="Conditions" span={4}>
        <ConditionsBlock kind={props.kind} conditions={props.conditions} />
      </Field>
      <Show
        when={props.namespace !== "" && props.secretName !== ""}
        fallback={
          <Show when={declared().length > 0}>
            <DeclaredData context={props.context} namespace={props.namespace} rows={declared()} />
          </Show>
        }
      >
        <DataPanel context={props.context} namespace={props.namespace} secretName={props.secretName} spec={props.spec} refreshTime={props.refreshTime} />
      </Show>
    </FieldGrid>
  );
}

export function ExternalSecretView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion={EXTERNAL_SECRETS_VERSION}
      kind="ExternalSecret"
      overview={(object, ref) => (
        <>
          <Actions objectRef={ref} />
          <SecretSpecBody
            kind="ExternalSecret"
            spec={obj(object().spec)}
            context={ref.context}
            namespace={ref.namespace ?? ""}
            secretName={text(obj(obj(object().spec).target).name) || ref.name}
            showTarget
            refreshTime={text(obj(object().status).refreshTime) || undefined}
            conditions={conditionsOf(object())}
          />
        </>
      )}
    />
  );
}

// An embedded list of one kind with some of its list's columns left out.
function columnsWithout(spec: KindListSpec, left: string[]) {
  const kept = Object.fromEntries(Object.entries(spec.columns).filter(([key]) => !left.includes(key)));
  const def = kindColumnsDef({ ...spec, columns: kept });
  for (const key of left) delete def[key];
  return def;
}

function Embedded(props: {
  title: string;
  parentKind: string;
  context: string;
  kind: string;
  namespaces: string[];
  fieldSelector?: FieldSelectorTerm[];
  filter?: (row: Row) => boolean;
  columnsDef: ReturnType<typeof kindColumnsDef>;
  showNamespace: boolean;
  hideWhenEmpty?: boolean;
}) {
  const view = useDetailView();
  const listed = useResourceList(EXTERNAL_SECRETS_VERSION, props.kind, props.columnsDef, {
    contexts: () => [props.context],
    namespaces: () => props.namespaces,
    fieldSelector: () => props.fieldSelector,
    customFilter: props.filter,
    isSleeping: view.isSleeping,
  });
  return (
    <Show when={!props.hideWhenEmpty || listed.state.rows.length > 0}>
      <SubTitle
        name={props.title}
        aside={<ConnectionIndicator contexts={[props.context]} perContext={listed.status.perContext} showing={listed.state.rows.length > 0} restart={() => listed.restart()} />}
      />
      <div class="col-span-full h-64" data-testid="embedded-list" data-kind={props.kind}>
        <ChildList parentKind={props.parentKind} apiVersion={EXTERNAL_SECRETS_VERSION} kind={props.kind} list={listed} columnsDef={props.columnsDef} menuActions={genericMenus} showNamespace={props.showNamespace} />
      </div>
    </Show>
  );
}

function ClusterExternalSecretOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  const status = () => obj(props.object.status);
  const provisioned = () => texts(status().provisionedNamespaces);
  const failed = () => list(status().failedNamespaces);
  // The ExternalSecret it stamps out; the Secret that one writes is named by its target first.
  const secretName = () => text(status().externalSecretName) || text(spec().externalSecretName) || props.objectRef.name;
  const columns = createMemo(() =>
    columnsWithout(externalSecretListSpec, ["context", "store", "targetSecret", "creationPolicy", "deletionPolicy", "dataCount", "refreshInterval"]),
  );
  return (
    <>
      <Actions objectRef={props.objectRef} />
      <SecretSpecBody
        kind="ClusterExternalSecret"
        spec={obj(spec().externalSecretSpec)}
        context={props.objectRef.context}
        namespace={provisioned()[0] ?? ""}
        secretName={text(obj(obj(spec().externalSecretSpec).target).name) || secretName()}
        showTarget={false}
        conditions={conditionsOf(props.object)}
      />
      <FieldGrid>
        <SubTitle name="Namespaces" />
        <div class="col-span-full">
          <YamlBlock title="Selector" value={spec().namespaceSelector ?? {}} autoHeight />
        </div>
        <Field name="Provisioned Namespaces" span={2}>
          <Show when={provisioned().length > 0} fallback={<Dash />}>
            <div class="flex flex-col">
              <For each={provisioned()}>{(n) => <span>{n}</span>}</For>
            </div>
          </Show>
        </Field>
        <Field name="Failed Namespaces" span={2}>
          <Show when={failed().length > 0} fallback={<Dash />}>
            <div class={`flex flex-col ${STATUS_TEXT.error}`}>
              <For each={failed()}>{(f) => <span>{`${text(f.namespace)}: ${text(f.reason)}`}</span>}</For>
            </div>
          </Show>
        </Field>
        <Show when={provisioned().length > 0}>
          <Embedded
            title="External Secrets"
            parentKind="ClusterExternalSecret"
            context={props.objectRef.context}
            kind="ExternalSecret"
            namespaces={provisioned()}
            fieldSelector={[{ key: "metadata.name", op: "=", value: secretName() }]}
            columnsDef={columns()}
            showNamespace
          />
        </Show>
      </FieldGrid>
    </>
  );
}

export function ClusterExternalSecretView(props: TabViewProps) {
  return (
    <KindPage view={props} apiVersion={EXTERNAL_SECRETS_VERSION} kind="ClusterExternalSecret" overview={(object, ref) => <ClusterExternalSecretOverview object={object()} objectRef={ref} />} />
  );
}

// The secrets that name a store by its name and kind.
const usingStore = (name: string, kind: string) => (row: Row) => row.store === name && row.storeKind === kind;

function StoreOverview(props: { object: WatchedObject; objectRef: ObjectRef }) {
  const spec = () => obj(props.object.spec);
  const retry = () => obj(spec().retrySettings);
  const key = () => providerKey(spec());
  const settings = () => (key() !== undefined ? obj(spec().provider)[key() as string] : undefined);
  const cluster = () => props.objectRef.kind === "ClusterSecretStore";
  const secretColumns = createMemo(() => columnsWithout(externalSecretListSpec, cluster() ? ["context", "store"] : ["context", "store", "namespace"]));
  const clusterSecretColumns = createMemo(() => columnsWithout(clusterExternalSecretListSpec, ["context", "store"]));
  return (
    <>
      <ActionBar tabId={useDetailView().tabId}>
        <DeleteButton object={props.objectRef} />
      </ActionBar>
      <FieldGrid>
        <Field name="Provider">{providerName(spec())}</Field>
        <Field name="Retries">{`${text(retry().maxRetries) || "5"} attempts, every ${text(retry().retryInterval) || "10s"}`}</Field>
        <Field name="Conditions" span={2}>
          <ConditionsBlock kind={props.objectRef.kind} conditions={conditionsOf(props.object)} />
        </Field>
        <Show when={settings() !== null && typeof settings() === "object"}>
          <div class="col-span-full">
            <YamlBlock title={`${providerName(spec())} Settings`} value={settings()} autoHeight testId="provider-settings" />
          </div>
        </Show>
        <Show when={cluster()}>
          <Embedded
            title="Cluster External Secrets"
            parentKind={props.objectRef.kind}
            context={props.objectRef.context}
            kind="ClusterExternalSecret"
            namespaces={[]}
            filter={usingStore(props.objectRef.name, "ClusterSecretStore")}
            columnsDef={clusterSecretColumns()}
            showNamespace={false}
          />
        </Show>
        <Embedded
          title="External Secrets"
          parentKind={props.objectRef.kind}
          context={props.objectRef.context}
          kind="ExternalSecret"
          namespaces={cluster() ? [] : [props.objectRef.namespace ?? ""]}
          filter={usingStore(props.objectRef.name, props.objectRef.kind)}
          columnsDef={secretColumns()}
          showNamespace={cluster()}
        />
      </FieldGrid>
    </>
  );
}

const storeView = (kind: "SecretStore" | "ClusterSecretStore") => (props: TabViewProps) => (
  <KindPage view={props} apiVersion={EXTERNAL_SECRETS_VERSION} kind={kind} overview={(object, ref) => <StoreOverview object={object()} objectRef={ref} />} />
);

export const SecretStoreView = storeView("SecretStore");
export const ClusterSecretStoreView = storeView("ClusterSecretStore");
