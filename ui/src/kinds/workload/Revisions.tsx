import type { Accessor } from "solid-js";
import { CompareSelected, Delete, DeleteAll, Open, RolloutUndo, Separator } from "../../actions/entries";
import type { MenuEntry } from "../../menus/entries";
import type { MenuActions } from "../../menus/entries";
import { refOf } from "../../table/rowRef";
import { ChildList } from "../../table/ChildList";
import type { ColumnsDef } from "../../table/columns";
import { ageColumn, nameColumn } from "../../table/sharedColumns";
import { identityConverter, registerRowConverter, useResourceList, type ObjectRef, type Row } from "../../watch";
import "../replicaset/row";
import { count } from "../../kindkit/workloadFields";
import { ownedRows } from "./ownedRows";

// ControllerRevisions carry their revision number at the top level.
registerRowConverter("apps/v1", "ControllerRevision", (base, object) => ({ ...identityConverter(base, object, undefined), revision: count(object.revision) }));

const revisionColumn = { title: "Revision", width: "5rem", defaultSort: "desc" as const };

function columnsOf(kind: string): ColumnsDef {
  return {
    revision: revisionColumn,
    name: nameColumn("apps/v1", kind),
    ...(kind === "ReplicaSet" ? { available: { title: "Replicas", width: "6rem" } } : {}),
    creationTimestamp: ageColumn,
  };
}

interface RevisionsSource {
  kind: "ReplicaSet" | "ControllerRevision";
  columnsDef: ColumnsDef;
}

const revisionsSource = (ownerKind: string): RevisionsSource => {
  const kind = ownerKind === "Deployment" ? "ReplicaSet" : "ControllerRevision";
  return { kind, columnsDef: columnsOf(kind) };
};

// The revisions a controller owns, newest first.
export function useRevisions(owner: Accessor<ObjectRef>, uid: Accessor<string | undefined>, isSleeping: Accessor<boolean>) {
  const source = revisionsSource(owner().kind);
  const all = useResourceList("apps/v1", source.kind, source.columnsDef, { contexts: () => [owner().context], namespaces: () => [owner().namespace ?? ""], isSleeping });
  const list = ownedRows(all, owner().kind, uid);
  return { list, source };
}

// A ReplicaSet that still has available replicas is the one in use: nothing to roll back to.
const canRollBackTo = (kind: string, row: Row) => kind !== "ReplicaSet" || (typeof row.available === "number" ? row.available : 0) === 0;

function revisionEntries(owner: ObjectRef, kind: string, row: Row): MenuEntry[] {
  const ref = refOf(row, "apps/v1", kind);
  return [
    CompareSelected([ref], { disabled: true }),
    RolloutUndo(owner, typeof row.revision === "number" ? row.revision : 0, { disabled: !canRollBackTo(kind, row) }),
    Separator(),
    ...Open(ref),
    Separator(),
    Delete(ref),
  ];
}

export function RevisionsPanel(props: { owner: ObjectRef; revisions: ReturnType<typeof useRevisions> }) {
  const kind = () => props.revisions.source.kind;
  const menus: MenuActions = { single: (_ref, row) => revisionEntries(props.owner, kind(), row), multiple: (refs) => [CompareSelected(refs), DeleteAll(refs)] };
  return (
    <div class="h-full p-3" data-testid="revisions">
      <ChildList parentKind={props.owner.kind} apiVersion="apps/v1" kind={kind()} list={props.revisions.list} columnsDef={props.revisions.source.columnsDef} menuActions={menus} />
    </div>
  );
}
