import { kindList } from "../../kindkit/kindList";
import { ageOfColumn, statusColumn, textColumn, type KindColumn } from "../../kindkit/cells";
import { repositoryColumn, sourceColumn, suspendedColumn } from "./columns";
import { fluxMenuActions } from "./menus";
import { fluxRowState } from "./rows";
import {
  GIT_REPOSITORY,
  HELM_RELEASE,
  HELM_REPOSITORY,
  KUSTOMIZATION,
  helmReleaseStatusColors,
  kustomizationStatusColors,
  sourceStatusColors,
} from "./status";

const fluxList = (kind: { apiVersion: string; kind: string }, columns: Record<string, KindColumn>) =>
  kindList({ ...kind, namespaced: true, columns, menuActions: fluxMenuActions, rowState: fluxRowState });

const interval = textColumn("Interval", "6rem");

export const HelmReleaseList = fluxList(HELM_RELEASE, {
  status: statusColumn(helmReleaseStatusColors, "14rem"),
  source: sourceColumn,
  chart: textColumn("Chart"),
  lastAttemptedRevision: textColumn("Revision"),
  lastDeployed: ageOfColumn("Last Deployed"),
  interval,
  suspended: suspendedColumn,
});

export const KustomizationList = fluxList(KUSTOMIZATION, {
  status: statusColumn(kustomizationStatusColors, "12rem"),
  source: sourceColumn,
  path: textColumn("Path"),
  lastAppliedRevision: textColumn("Revision"),
  interval,
  suspended: suspendedColumn,
});

export const GitRepositoryList = fluxList(GIT_REPOSITORY, {
  status: statusColumn(sourceStatusColors, "8rem"),
  url: repositoryColumn("Repository URL"),
  ref: textColumn("Ref"),
  lastUpdate: ageOfColumn("Last Update"),
  suspended: suspendedColumn,
  interval,
});

export const HelmRepositoryList = fluxList(HELM_REPOSITORY, {
  status: statusColumn(sourceStatusColors, "8rem"),
  url: repositoryColumn("Repository"),
  lastUpdate: ageOfColumn("Last Update"),
  suspended: suspendedColumn,
  interval,
});
