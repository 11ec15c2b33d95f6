import { Show } from "solid-js";
import { TabLink } from "../../components/TabLink";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import type { KindColumn } from "../../kindkit/cells";
import { numberColumn, statusColumn, textColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { crdStatusColors } from "./row";

// The kind, linking to its list while a storage version says where that is.
const kindColumn: KindColumn = () => ({
  title: "Kind",
  width: "14rem",
  filterable: true,
  display: (row: Row) => (
    <Show when={typeof row.apiVersion === "string" && row.apiVersion} fallback={<span class="truncate" data-testid="crd-kind">{String(row.kind ?? "")}</span>}>
      {(apiVersion) => (
        <TabLink path={`/${apiVersion()}/${String(row.kind)}`} class="truncate text-accent hover:underline">
          <span data-testid="crd-kind">{String(row.kind ?? "")}</span>
        </TabLink>
      )}
    </Show>
  ),
});

const conditionsColumn: KindColumn = () => ({
  title: "Conditions",
  width: "18rem",
  filterable: true,
  display: (row: Row) => (
    <Show when={row.conditions} fallback={<Dash />}>
      <span class="truncate text-status-error" data-testid="crd-conditions">{String(row.conditions)}</span>
    </Show>
  ),
});

export default kindList({
  apiVersion: "apiextensions.k8s.io/v1",
  kind: "CustomResourceDefinition",
  namespaced: false,
  columns: {
    kind: kindColumn,
    status: statusColumn(crdStatusColors, "7rem"),
    scope: textColumn("Scope", "7rem"),
    versions: numberColumn("Versions", "5rem"),
    conditions: conditionsColumn,
  },
});
