import { For, Show } from "solid-js";
import { StatusBadge } from "../../components/StatusBadge";
import { STATUS_TEXT, type StatusColors } from "../../components/statusColor";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { YamlBlock } from "../../detail/YamlBlock";
import type { Condition } from "../../detail/conditions";
import type { TabViewProps } from "../../tabs/views";
import { KindPage, type PageParts } from "../../kinds/clusterKindPage";
import { kindColumnsDef } from "../../kindkit/kindList";
import { list, obj, text } from "../../kindkit/workloadFields";
import { genericMenus } from "../../actions/menus";
import { BAR_FILL } from "../../metrics/usageBar";
import { parseQuantity, quantityText } from "../../metrics/quantity";
import { ChildList } from "../../table/ChildList";
import { useResourceList, type ObjectRef, type Row, type WatchedObject } from "../../watch";
import { ConnectionIndicator, showsCachedRows } from "../../connection/ConnectionIndicator";
import { ClaimAllocation, NodeClassLink } from "./cells";
import { NODE_CLAIM_LIST } from "./lists";
import { useClaimPodFigures } from "./podFigures";
import { isEmptyValue, limitBarColor, operatorWord, reservedEntries, without, type ReservedEntry } from "./pageFields";
import { claimStatusColors, classStatusColors, NODE_CLASSES, POOL_VERSION, poolStatusColors } from "./row";

interface Requirement {
  key?: string;
  operator?: string;
  values?: unknown[];
}

export function RequirementList(props: { requirements: unknown }) {
  const items = () => list(props.requirements).map((r) => obj(r) as Requirement);
  return (
    <Show when={items().length > 0} fallback={<span>-</span>}>
      <div class="flex flex-col gap-1 text-sm" data-testid="requirements">
        <For each={items()}>
          {(r) => {
            const op = operatorWord(r.operator);
            const key = text(r.key);
            const values = list(r.values).map(String);
            return (
              <div class="flex min-w-0 items-baseline gap-1.5" data-testid="requirement">
                <span class="shrink-0 font-medium" title={key}>{key.slice(key.lastIndexOf("/") + 1)}</span>
                <span class={`shrink-0 ${STATUS_TEXT[op.color]}`}>{op.word}</span>
                <Show when={values.length > 0}>
                  <span class="min-w-0 overflow-x-auto whitespace-nowrap">{values.join(", ")}</span>
                </Show>
              </div>
            );
          }}
        </For>
      </div>
    </Show>
  );
}

const conditionsOf = (o: WatchedObject) => list(obj(o.status).conditions) as Condition[];

function entryText(e: ReservedEntry, v: unknown): string | undefined {
  if (v === undefined || v === null || v === "") return undefined;
  return e.type === "count" ? String(v) : quantityText(e.type, parseQuantity(e.type, v as string));
}
const entryAmount = (e: ReservedEntry, v: unknown) => (e.type === "count" ? Number(v) || 0 : parseQuantity(e.type, v as string));

function ReservedLimit(props: { entry: ReservedEntry }) {
  // A limit or a reservation that does not read draws no bar.
  const limit = () => (props.entry.limit === undefined ? 0 : (entryAmount(props.entry, props.entry.limit) ?? 0));
  const reserved = () => entryAmount(props.entry, props.entry.reserved);
  const percent = () => Math.round(((reserved() ?? 0) / limit()) * 100);
  return (
    <div class="flex items-center gap-2 text-sm" data-testid="reserved-limit" data-key={props.entry.key}>
      <span class="w-40 shrink-0 truncate text-muted">{props.entry.key}</span>
      <span class="w-36 shrink-0 tabular-nums">{`${entryText(props.entry, props.entry.reserved) ?? "0"} / ${entryText(props.entry, props.entry.limit) ?? "-"}`}</span>
      <Show when={limit() > 0 && reserved() !== undefined}>
        <span class="relative h-1.5 w-32 overflow-hidden rounded bg-soft/20" data-color={limitBarColor(percent())}>
          <span class={`absolute inset-y-0 left-0 ${BAR_FILL[limitBarColor(percent())]}`} style={{ width: `${Math.min(100, Math.max(0, percent()))}%` }} />
        </span>
        <span class="tabular-nums">{`${percent()}%`}</span>
      </Show>
    </div>
  );
}

// A claim's requests against what it can allocate, the latter labelled "Capacity".
const requestsColumn = (title: string, resource: "cpu" | "memory") => () => ({
  title,
  width: "9rem",
  display: (row: Row) => {
    const allocatable = typeof row[`${resource}Limits`] === "number" ? (row[`${resource}Limits`] as number) : undefined;
    return (
      <span class="flex w-full" title={`Capacity: ${allocatable === undefined ? "-" : quantityText(resource, allocatable)}`}>
        <ClaimAllocation requests={Number(row[`${resource}Requests`]) || 0} allocatable={allocatable} resource={resource} />
      </span>
    );
  },
});

const c = NODE_CLAIM_LIST.columns;
const poolClaimColumns = kindColumnsDef({
  ...NODE_CLAIM_LIST,
  columns: {
    status: c.status,
    nodeName: c.nodeName,
    instanceType: () => ({ title: "Type", width: "9rem", filterable: true }),
    capacityType: c.capacityType,
    cpuRequests: requestsColumn("CPU Requests", "cpu"),
    memoryRequests: requestsColumn("Memory Requests", "memory"),
  },
});
// The page's table has no context column: the pool's claims live in its context.
delete poolClaimColumns.context;

function PoolClaims(props: { pool: ObjectRef; nodes: unknown; isSleeping?: () => boolean }) {
  const claims = useResourceList(POOL_VERSION, "NodeClaim", poolClaimColumns, {
    contexts: () => [props.pool.context],
    namespaces: () => [],
    labelSelector: () => ({ matchLabels: { "karpenter.sh/nodepool": props.pool.name } }),
    isSleeping: props.isSleeping,
  });
  useClaimPodFigures(claims, () => [props.pool.context], props.isSleeping);
  const count = () => (typeof props.nodes === "number" ? props.nodes : 0);
  return (
    <section class="flex flex-col gap-2" data-testid="pool-claims">
      <SubTitle
        name="Node Claims"
        aside={
          <span class="flex items-center gap-2 text-xs font-normal text-muted">
            <ConnectionIndicator contexts={[props.pool.context]} perContext={claims.status.perContext} showing={showsCachedRows(claims.state.rows, claims.status.perContext)} restart={() => claims.restart()} />
            <span data-testid="pool-node-count">{`${count()} ${count() === 1 ? "Node" : "Nodes"}`}</span>
          </span>
        }
      />
      <Show when={claims.state.rows.length > 0}>
        <div class="h-64">
          <ChildList parentKind="NodePool" apiVersion={POOL_VERSION} kind="NodeClaim" list={claims} columnsDef={poolClaimColumns} menuActions={genericMenus} />
        </div>
      </Show>
    </section>
  );
}

function TrimmedYaml(props: { spec: unknown; status: unknown }) {
  return (
    <>
      <Show when={!isEmptyValue(props.spec)}>
        <SubTitle name="Spec" />
        <YamlBlock value={props.spec} autoHeight testId="spec-yaml" />
      </Show>
      <Show when={!isEmptyValue(props.status)}>
        <SubTitle name="Status" />
        <YamlBlock value={props.status} autoHeight testId="status-yaml" />
      </Show>
    </>
  );
}

const Status = (p: { row: Row; colors: StatusColors }) => (
  <Field name="Status">
    <StatusBadge status={String(p.row.status ?? "")} colors={p.colors} />
  </Field>
);

export function NodePoolView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion={POOL_VERSION}
      kind="NodePool"
      overview={(p: PageParts) => {
        const spec = obj(p.object.spec);
        const status = obj(p.object.status);
        return (
          <>
            <div class="grid grid-cols-2 gap-6">
              <FieldGrid columns={2}>
                <Status row={p.row} colors={poolStatusColors} />
                <Field name="Node Class">
                  <NodeClassLink row={p.row} />
                </Field>
                <Field name="Conditions" span={2}>
                  <ConditionsBlock kind="NodePool" conditions={conditionsOf(p.object)} />
                </Field>
                <Field name="Requirements" span={2}>
                  <RequirementList requirements={obj(obj(spec.template).spec).requirements} />
                </Field>
              </FieldGrid>
              <Field name="Reserved / Limits">
                <div class="flex flex-col gap-1" data-testid="reserved-limits">
                  <For each={reservedEntries(obj(status.resources), obj(spec.limits))}>{(e) => <ReservedLimit entry={e} />}</For>
                </div>
              </Field>
            </div>
            <PoolClaims pool={p.ref} nodes={p.row.nodes} isSleeping={props.isSleeping} />
            <TrimmedYaml spec={without(spec, ["template", "spec", "requirements"])} status={without(status, ["conditions"])} />
          </>
        );
      }}
    />
  );
}

export function NodeClaimView(props: TabViewProps) {
  return (
    <KindPage
      view={props}
      apiVersion={POOL_VERSION}
      kind="NodeClaim"
      overview={(p: PageParts) => (
        <>
          <FieldGrid columns={4}>
            <Status row={p.row} colors={claimStatusColors} />
            <Show when={p.row.nodeName}>
              <Field name="Node">
                <ObjectLink to={{ context: p.ref.context, apiVersion: "v1", kind: "Node", name: String(p.row.nodeName) }} />
              </Field>
            </Show>
            <Field name="Type">{String(p.row.instanceType || "") || undefined}</Field>
            <Field name="Capacity Type">{String(p.row.capacityType || "") || undefined}</Field>
            <Field name="Requirements" span={4}>
              <RequirementList requirements={obj(p.object.spec).requirements} />
            </Field>
            <Field name="Conditions" span={4}>
              <ConditionsBlock kind="NodeClaim" conditions={conditionsOf(p.object)} />
            </Field>
          </FieldGrid>
          <TrimmedYaml spec={without(p.object.spec, ["requirements"])} status={without(p.object.status, ["conditions"])} />
        </>
      )}
    />
  );
}

const classView = (apiVersion: string, kind: string) => (props: TabViewProps) => (
  <KindPage
    view={props}
    apiVersion={apiVersion}
    kind={kind}
    overview={(p: PageParts) => (
      <>
        <FieldGrid columns={4}>
          <Status row={p.row} colors={classStatusColors} />
          <Field name="Conditions" span={3}>
            <ConditionsBlock kind={kind} conditions={conditionsOf(p.object)} />
          </Field>
        </FieldGrid>
        <TrimmedYaml spec={p.object.spec} status={without(p.object.status, ["conditions"])} />
      </>
    )}
  />
);

const [ec2, aks, gce] = NODE_CLASSES;
export const EC2NodeClassView = classView(ec2.apiVersion, ec2.kind);
export const AKSNodeClassView = classView(aks.apiVersion, aks.kind);
export const GCENodeClassView = classView(gce.apiVersion, gce.kind);
