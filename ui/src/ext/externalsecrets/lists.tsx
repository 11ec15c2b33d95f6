import { Show } from "solid-js";
import { kindList, type KindListSpec } from "../../kindkit/kindList";
import { ageOfColumn, numberColumn, statusColumn, textColumn, type KindColumn } from "../../kindkit/cells";
import { STATUS_TEXT } from "../../components/statusColor";
import { Dash } from "../../table/Muted";
import type { Row } from "../../watch";
import { RefLink } from "./RefLink";
import { EXTERNAL_SECRETS_VERSION, secretsStatusColors } from "./rows";

const str = (row: Row, key: string) => (typeof row[key] === "string" ? (row[key] as string) : "");

// The store a row names: a SecretStore in the row's namespace, a ClusterSecretStore in none.
export const storeTarget = (row: Row) => {
  const kind = str(row, "storeKind") || "SecretStore";
  return { context: row.context, apiVersion: EXTERNAL_SECRETS_VERSION, kind, namespace: kind === "ClusterSecretStore" ? undefined : row.namespace, name: str(row, "store") };
};

const storeColumn: KindColumn = () => ({ title: "Secret Store", width: "12rem", filterable: true, display: (row: Row) => <RefLink to={storeTarget(row)} /> });
const targetColumn: KindColumn = (key) => ({
  title: "Target Secret",
  width: "12rem",
  filterable: true,
  display: (row: Row) => <RefLink to={{ context: row.context, apiVersion: "v1", kind: "Secret", namespace: row.namespace, name: str(row, key) }} />,
});
const placeholderText = (title: string, width?: string): KindColumn => (key) => ({ title, width, display: (row: Row) => (str(row, key) ? <span>{str(row, key)}</span> : <Dash />) });

// A cluster-wide ExternalSecret's store is a link only when it is cluster-wide too.
const clusterStoreColumn: KindColumn = () => ({
  title: "Secret Store",
  width: "12rem",
  filterable: true,
  display: (row: Row) => (
    <Show when={str(row, "storeKind") === "ClusterSecretStore"} fallback={str(row, "store") ? <span>{str(row, "store")}</span> : <Dash />}>
      <RefLink to={storeTarget(row)} />
    </Show>
  ),
});
const failedColumn: KindColumn = (key) => ({
  title: "Failed",
  width: "6rem",
  display: (row: Row) => <span class={Number(row[key]) > 0 ? STATUS_TEXT.error : ""}>{String(row[key] ?? 0)}</span>,
});

// Shown as they are, not offered to the column filter.
const plain = numberColumn;

const status = statusColumn(secretsStatusColors, "7rem");

const externalSecretColumns: Record<string, KindColumn> = {
  status,
  store: storeColumn,
  targetSecret: targetColumn,
  creationPolicy: plain("Creation Policy", "8rem"),
  deletionPolicy: textColumn("Deletion Policy", "8rem"),
  dataCount: numberColumn("Data", "5rem"),
  refreshInterval: placeholderText("Refresh Interval", "8rem"),
  refreshTime: ageOfColumn("Last Refresh", "8rem"),
};

const clusterExternalSecretColumns: Record<string, KindColumn> = {
  status,
  store: clusterStoreColumn,
  targetSecret: plain("Target Secret", "12rem"),
  provisionedCount: numberColumn("Provisioned", "6rem"),
  failedCount: failedColumn,
  creationPolicy: plain("Creation Policy", "8rem"),
  deletionPolicy: plain("Deletion Policy", "8rem"),
  dataCount: numberColumn("Data", "5rem"),
};

const storeColumns = { status, provider: textColumn("Provider", "12rem") };

const spec = (kind: string, namespaced: boolean, columns: Record<string, KindColumn>): KindListSpec => ({ apiVersion: EXTERNAL_SECRETS_VERSION, kind, namespaced, columns });

export const externalSecretListSpec = spec("ExternalSecret", true, externalSecretColumns);
export const clusterExternalSecretListSpec = spec("ClusterExternalSecret", false, clusterExternalSecretColumns);

export const ExternalSecretList = kindList(externalSecretListSpec);
export const ClusterExternalSecretList = kindList(clusterExternalSecretListSpec);
export const SecretStoreList = kindList(spec("SecretStore", true, storeColumns));
export const ClusterSecretStoreList = kindList(spec("ClusterSecretStore", false, storeColumns));
