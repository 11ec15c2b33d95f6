import { kindList } from "../../kindkit/kindList";
import { CellLines, statusColumn, textColumn } from "../../kindkit/cells";
import { ingressStatusColors, type IngressPath } from "./row";
import { IngressBackend, IngressUrl } from "./IngressUrl";
import type { Row } from "../../watch";

function RulesCell(props: { row: Row }) {
  return (
    <CellLines each={(props.row.rulesRaw as IngressPath[] | undefined) ?? []}>
      {(p) => (
        <>
          <IngressUrl path={p} /> <span class="text-muted">→</span> <IngressBackend path={p} context={props.row.context} namespace={props.row.namespace} />
        </>
      )}
    </CellLines>
  );
}

export default kindList({
  apiVersion: "networking.k8s.io/v1",
  kind: "Ingress",
  namespaced: true,
  columns: {
    status: statusColumn(ingressStatusColors, "7rem"),
    rules: () => ({ title: "Rules", width: "18rem", filterable: true, lines: true, display: (row: Row) => <RulesCell row={row} /> }),
    class: textColumn("Class", "6.5rem"),
    loadBalancers: textColumn("Load Balancers", "6.5rem"),
    ports: textColumn("Ports", "6.5rem"),
  },
});
