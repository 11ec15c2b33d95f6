import { objectEntries, genericMenus } from "../../actions/menus";
import { Separator } from "../../actions/entries";
import { StatusCell } from "../../components/StatusCell";
import { STATUS_TEXT, type StatusColors } from "../../components/statusColor";
import { textColumn, type KindColumn } from "../../kindkit/cells";
import { kindList, type KindListSpec } from "../../kindkit/kindList";
import type { MenuActions } from "../../kindkit/ResourceList";
import type { Row } from "../../watch";
import { ARGO_VERSION, healthColors, syncColors } from "./rows";
import { SyncEntry } from "./sync";

const coloured =
  (title: string, colors: StatusColors, width: string): KindColumn =>
  (key) => ({
    title,
    width,
    filterable: true,
    display: (row: Row) => <StatusCell status={typeof row[key] === "string" ? (row[key] as string) : undefined} colors={colors} />,
  });

const yesNo =
  (title: string): KindColumn =>
  (key) => ({
    title,
    width: "6rem",
    filterable: true,
    display: (row: Row) => <span class={row[key] === "Yes" ? STATUS_TEXT.success : ""}>{String(row[key] ?? "No")}</span>,
  });

export const applicationMenus: MenuActions = {
  single: (ref) => [SyncEntry(ref), Separator(), ...objectEntries(ref)],
  multiple: genericMenus.multiple,
};

export const applicationListSpec: KindListSpec = {
  apiVersion: ARGO_VERSION,
  kind: "Application",
  namespaced: true,
  columns: {
    project: textColumn("Project", "8rem"),
    syncStatus: coloured("Sync", syncColors, "7rem"),
    healthStatus: coloured("Health", healthColors, "7.5rem"),
    repoURL: textColumn("Repository", "18rem"),
    targetRevision: textColumn("Revision", "8rem"),
    server: textColumn("Destination", "14rem"),
    autoSync: yesNo("Auto-sync"),
    prune: yesNo("Prune"),
    selfHeal: yesNo("Self-heal"),
  },
  menuActions: applicationMenus,
};

export const ApplicationList = kindList(applicationListSpec);
