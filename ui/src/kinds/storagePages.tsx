import { createMemo, Show, type Accessor, type JSX } from "solid-js";
import { StatusCell } from "../components/StatusCell";
import type { StatusColors } from "../components/statusColor";
import type { TabViewProps } from "../tabs/views";
import { Field, FieldGrid } from "../detail/FieldGrid";
import { ObjectLink, type LinkTarget } from "../detail/ObjectLink";
import type { Row, WatchedObject } from "../watch/types";
import { KindPage } from "../kindkit/KindPage";
import { convertRowOf } from "./rowOf";
import { quantityText } from "../metrics/quantity";

export const Link = (props: { to: LinkTarget | undefined }) => (
  <Show when={props.to} fallback={<span class="text-muted">-</span>}>
    {(to) => <ObjectLink noTruncate to={to()} />}
  </Show>
);

export const Status = (props: { status: unknown; colors: StatusColors }) => <StatusCell status={typeof props.status === "string" ? props.status : undefined} colors={props.colors} />;

export const capacityText = (kib: unknown) => (typeof kib === "number" ? quantityText("memory", kib) : "");

// A page of fields read from the kind's row and its object.
export function fieldsPage(apiVersion: string, kind: string, fields: (row: Accessor<Row>, object: Accessor<WatchedObject>) => JSX.Element, options: { deletable?: boolean } = {}) {
  return (props: TabViewProps) => (
    <KindPage
      view={props}
      apiVersion={apiVersion}
      kind={kind}
      deletable={options.deletable}
      overview={(object) => {
        const row = createMemo(() => convertRowOf(object()));
        return <FieldGrid>{fields(row, object)}</FieldGrid>;
      }}
    />
  );
}

export { Field };
