import { StatusCell } from "../components/StatusCell";
import type { StatusColors } from "../components/statusColor";
import { AgeCell } from "../table/AgeCell";
import { NodeUsageCell, PodUsageCell } from "../metrics/UsageCell";
import type { ColumnDef } from "../table/columns";
import type { Row } from "../watch";

// The cell kinds of the built-in lists, each made for the row field it reads.
// A field the kind's converter does not fill yet shows "-".
export type KindColumn = (key: string) => ColumnDef;

const present = (v: unknown) => v !== undefined && v !== null && v !== "";

export const textColumn =
  (title: string, width?: string): KindColumn =>
  () => ({ title, width, filterable: true });

// The table lines numbers up by itself.
export const numberColumn =
  (title: string, width?: string): KindColumn =>
  () => ({ title, width });

export const statusColumn =
  (colors: StatusColors, width?: string): KindColumn =>
  (key) => ({
    title: "Status",
    width,
    filterable: true,
    display: (row: Row) => <StatusCell status={present(row[key]) ? String(row[key]) : undefined} colors={colors} />,
  });

// CPU or memory usage (the key names which) against the row's requests and
// limits, or for nodes against what they can allocate.
export const usageColumn =
  (title: string, against: "requests" | "capacity" = "requests"): KindColumn =>
  (key) => {
    const resource = key.startsWith("memory") ? "memory" : "cpu";
    const Cell = against === "capacity" ? NodeUsageCell : PodUsageCell;
    return { title, width: "10rem", metrics: true, display: (row: Row) => <Cell row={row} resource={resource} /> };
  };

// A time shown as its age.
export const ageOfColumn =
  (title: string, width?: string): KindColumn =>
  (key) => ({ title, width, display: (row: Row) => <AgeCell timestamp={present(row[key]) ? String(row[key]) : undefined} /> });
