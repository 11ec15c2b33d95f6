import { IconPlayerPause, IconPlayerPlay, IconRefresh } from "@tabler/icons-solidjs";
import { For, Show, type JSX } from "solid-js";
import { StatusBadge } from "../../components/StatusBadge";
import { STATUS_TEXT, type StatusColors } from "../../components/statusColor";
import type { Condition } from "../../detail/conditions";
import { ConditionsBlock, Field, SubTitle } from "../../detail/FieldGrid";
import { ObjectLink } from "../../detail/ObjectLink";
import { cellClass, PlainTable } from "../../kindkit/PlainTable";
import { BAR_BUTTON } from "../../kinds/workload/WorkloadActions";
import { list, obj } from "../../kindkit/workloadFields";
import { AgeCell } from "../../table/AgeCell";
import { Dash } from "../../table/Muted";
import type { ObjectRef, WatchedObject } from "../../watch";
import { SuspendedText } from "./columns";
import { forceReconcile, setSuspended } from "./reconcile";
import { inventoryEntries } from "./status";

// Force Reconcile and the suspend toggle, which sends the opposite of what the object holds.
export function FluxActions(props: { objectRef: ObjectRef; object: WatchedObject | undefined }) {
  const suspended = () => obj(props.object?.spec).suspend === true;
  const toggle = () => (suspended() ? "Resume" : "Suspend");
  return (
    <>
      <button type="button" class={BAR_BUTTON} onClick={() => void forceReconcile(props.objectRef)}>
        <IconRefresh size={14} />
        Force Reconcile
      </button>
      <Show when={props.object}>
        <button type="button" class={BAR_BUTTON} title={toggle()} aria-label={toggle()} data-testid="suspend-toggle" onClick={() => void setSuspended(props.objectRef, !suspended())}>
          <Show when={suspended()} fallback={<IconPlayerPause size={14} />}>
            <IconPlayerPlay size={14} />
          </Show>
        </button>
      </Show>
    </>
  );
}

// "{when} ago", or a placeholder without a time.
export function Ago(props: { time: string | undefined; before?: JSX.Element }) {
  return (
    <Show when={props.time} fallback={<Dash />}>
      {(t) => (
        <span>
          {props.before}
          <AgeCell timestamp={t()} /> ago
        </span>
      )}
    </Show>
  );
}

// The fields every Flux page shows: status, interval, suspension and conditions, with
// the page's own fields after the status and before the conditions.
export function CommonFields(props: { kind: string; object: WatchedObject; status: string; colors: StatusColors; afterStatus?: JSX.Element; beforeConditions?: JSX.Element }) {
  const spec = () => obj(props.object.spec);
  return (
    <>
      <Field name="Status">
        <StatusBadge status={props.status} colors={props.colors} />
      </Field>
      {props.afterStatus}
      <Field name="Interval">{typeof spec().interval === "string" ? (spec().interval as string) : undefined}</Field>
      <Field name="Suspended">
        <SuspendedText suspended={spec().suspend === true} />
      </Field>
      {props.beforeConditions}
      <Field name="Conditions" span={4}>
        <ConditionsBlock kind={props.kind} conditions={list(obj(props.object.status).conditions) as Condition[]} />
      </Field>
    </>
  );
}

// The objects the controller applied, each a link in the page's context; `prune` adds its note when known.
export function Inventory(props: { context: string; status: unknown; prune?: boolean }) {
  const entries = () => inventoryEntries(props.status);
  return (
    <section class="flex flex-col gap-2" data-testid="inventory">
      <SubTitle
        name="Inventory"
        aside={
          <Show when={props.prune !== undefined}>
            <span class={`text-xs font-normal ${props.prune ? STATUS_TEXT.success : STATUS_TEXT.error}`}>{props.prune ? "Prune is Enabled" : "Prune is Disabled"}</span>
          </Show>
        }
      />
      <Show when={entries().length > 0} fallback={<Dash />}>
        <PlainTable titles={["Name", "Kind"]}>
          <For each={entries()}>
            {(e) => (
              <tr data-testid="inventory-entry">
                <td class={cellClass}>
                  {"text" in e ? (
                    <span>{e.text}</span>
                  ) : (
                    <ObjectLink to={{ context: props.context, ...e }} text={e.namespace ? `${e.namespace}/${e.name}` : e.name} noTruncate />
                  )}
                </td>
                <td class={cellClass}>{"text" in e ? <Dash /> : e.kind}</td>
              </tr>
            )}
          </For>
        </PlainTable>
      </Show>
    </section>
  );
}
