import { CompareSelected, DeleteAll, Favorite, Open, Separator, ViewYaml, Delete } from "../../actions/entries";
import { StatusCell } from "../../components/StatusCell";
import { ObjectLink } from "../../detail/ObjectLink";
import type { KindColumn } from "../../kindkit/cells";
import { textColumn } from "../../kindkit/cells";
import { kindList } from "../../kindkit/kindList";
import { quantityText, type Resource } from "../../metrics/quantity";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { modeDescription, VPA_KIND, VPA_VERSION, vpaStatusColors } from "./row";
import { Tip } from "./Tip";
import { ChangeUpdateMode } from "./UpdateModeDialog";

const statusColumn: KindColumn = () => ({
  title: "Status",
  width: "8rem",
  filterable: true,
  display: (row: Row) => (
    <Tip tip={String(row.statusDescription ?? "")} class="truncate">
      <StatusCell status={row.status as string | undefined} colors={vpaStatusColors} />
    </Tip>
  ),
});

const modeColumn: KindColumn = () => ({
  title: "Mode",
  width: "6rem",
  filterable: true,
  display: (row: Row) => <Tip tip={modeDescription(String(row.mode))}>{String(row.mode)}</Tip>,
});

// The workload a VPA names, as a link.
export const workloadLink = (row: Row) =>
  row.target ? (
    <ObjectLink
      to={{ context: row.context, apiVersion: String(row.targetApiVersion), kind: String(row.targetKind), namespace: row.namespace, name: String(row.targetName) }}
      text={String(row.target)}
    />
  ) : (
    <Dash />
  );

const quantityColumn =
  (title: string, width: string, resource: Resource): KindColumn =>
  (key) => ({ title, width, display: (row: Row) => (typeof row[key] === "number" ? quantityText(resource, row[key] as number) : <Dash />) });

export const VerticalPodAutoscalerList = kindList({
  apiVersion: VPA_VERSION,
  kind: VPA_KIND,
  namespaced: true,
  columns: {
    status: statusColumn,
    mode: modeColumn,
    target: () => ({ title: "Workload", width: "16rem", filterable: true, display: workloadLink }),
    cpu: quantityColumn("Recommended CPU", "8.5rem", "cpu"),
    memory: quantityColumn("Recommended Memory", "10rem", "memory"),
    conditions: textColumn("Conditions"),
  },
  menuActions: {
    single: (ref, row) => [...Open(ref), ChangeUpdateMode(ref, String(row.mode)), Separator(), Favorite(ref), ViewYaml(ref), Separator(), Delete(ref)],
    multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)],
  },
});
