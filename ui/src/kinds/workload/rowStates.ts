import type { RowState } from "../../table/columns";
import type { Row } from "../../watch";

const inactiveWhen = (test: (row: Row) => boolean) => (row: Row): RowState => (test(row) ? "Inactive" : "None");

export const scaledRowState = inactiveWhen((row) => row.desired === 0);
export const replicaSetRowState = inactiveWhen((row) => row.available === 0);
export const jobRowState = inactiveWhen((row) => row.status === "Complete");
export const cronJobRowState = inactiveWhen((row) => row.suspend === true);
