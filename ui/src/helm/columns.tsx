import { StatusBadge } from "../components/StatusBadge";
import { AgeCell } from "../table/AgeCell";
import type { ColumnDef, ColumnsDef } from "../table/columns";
import { sharedColumns } from "../table/sharedColumns";
import type { Row } from "../watch";
import { HELM_API_VERSION, RELEASE_KIND, releaseStatusColors } from "./release";

const statusColumn = (width: string): ColumnDef => ({
  title: "Status",
  width,
  filterable: true,
  display: (row: Row) => (row.status ? <StatusBadge status={String(row.status)} colors={releaseStatusColors} /> : <span class="text-muted">-</span>),
});

export const releaseColumns: ColumnsDef = sharedColumns(
  { apiVersion: HELM_API_VERSION, kind: RELEASE_KIND },
  {
    revision: { title: "Revision", width: "5rem" },
    chart: { title: "Chart", width: "10rem", filterable: true },
    appVersion: { title: "App Version", width: "7rem", filterable: true },
    status: statusColumn("6rem"),
  },
);

export const revisionColumns: ColumnsDef = {
  revision: { title: "Revision", width: "6rem", defaultSort: "desc" },
  status: statusColumn("10rem"),
  chart: { title: "Chart", width: "10rem" },
  appVersion: { title: "AppVersion", width: "10rem" },
  creationTimestamp: { title: "Age", width: "5rem", immutable: true, display: (row) => <AgeCell timestamp={row.creationTimestamp} /> },
};
