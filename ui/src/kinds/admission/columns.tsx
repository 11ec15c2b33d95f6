import { Show } from "solid-js";
import type { StatusColors } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import { Dash } from "../../table/Muted";
import type { LabelSelector, Row } from "../../watch";
import type { KindColumn } from "../../kindkit/cells";
import { Badges, hasSelector, SelectorView } from "./RuleTables";
import { ADMISSION_API } from "./rows";

export const badgeColumn =
  (title: string, colors: StatusColors, listKey?: string): KindColumn =>
  (key) => ({
    title,
    filterable: true,
    display: (row: Row) => {
      const values = listKey ? ((row[listKey] as string[] | undefined) ?? []) : row[key] ? [String(row[key])] : [];
      return values.length > 0 ? <Badges values={values} colors={colors} /> : <Dash />;
    },
  });

export const selectorColumn =
  (title: string): KindColumn =>
  (key) => ({
    title,
    filterable: true,
    display: (row: Row) => {
      const raw = row[`${key}Raw`] as LabelSelector | undefined;
      return hasSelector(raw) ? <SelectorView selector={raw} /> : <Dash />;
    },
  });

export const policyLinkColumn =
  (policyKind: string): KindColumn =>
  (key) => ({
    title: "Policy",
    filterable: true,
    display: (row: Row) => (
      <Show when={row[key]} fallback={<Dash />}>
        <ObjectLink to={{ context: row.context, apiVersion: ADMISSION_API, kind: policyKind, name: String(row[key]) }} />
      </Show>
    ),
  });
