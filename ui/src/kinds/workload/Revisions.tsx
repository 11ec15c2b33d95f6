import { IconArrowBackUp, IconGitCompare } from "@tabler/icons-solidjs";
import { createEffect, createSignal, onCleanup, Show, type Accessor } from "solid-js";
import { useTabs } from "../../explorer/tabsContext";
import { ContextMenu, type MenuAt } from "../../menus/ContextMenu";
import { separator, type MenuEntry } from "../../menus/entries";
import { openEntries } from "../../menus/open";
import { objectLink } from "../../routes/tabPath";
import { ChildList } from "../../table/ChildList";
import type { ColumnsDef } from "../../table/columns";
import { ageColumn, nameColumn } from "../../table/sharedColumns";
import { identityConverter, registerRowConverter, useResourceList, type ObjectRef, type Row } from "../../watch";
import "../replicaset/row";
import { count } from "./fields";
import { openRollback } from "./rollback";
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

export interface RevisionsSource {
  kind: "ReplicaSet" | "ControllerRevision";
  columnsDef: ColumnsDef;
}

export const revisionsSource = (ownerKind: string): RevisionsSource => {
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
export const canRollBackTo = (kind: string, row: Row) => kind !== "ReplicaSet" || (typeof row.available === "number" ? row.available : 0) === 0;

export function revisionEntries(owner: ObjectRef, kind: string, row: Row, open: MenuEntry[], remove?: MenuEntry): MenuEntry[] {
  return [
    { label: "Compare", icon: IconGitCompare, disabled: true, onSelect: () => {} },
    { label: "Rollback", icon: IconArrowBackUp, disabled: !canRollBackTo(kind, row), onSelect: () => openRollback(owner, typeof row.revision === "number" ? row.revision : 0) },
    separator,
    ...open,
    ...(remove ? [separator, remove] : []),
  ];
}

export function RevisionsPanel(props: { owner: ObjectRef; revisions: ReturnType<typeof useRevisions> }) {
  const tabs = useTabs();
  const [menu, setMenu] = createSignal<MenuAt>();
  const kind = () => props.revisions.source.kind;
  // Escape closes the menu, as in the lists.
  createEffect(() => {
    if (!menu()) return;
    const close = (e: KeyboardEvent) => e.key === "Escape" && setMenu(undefined);
    document.addEventListener("keydown", close);
    onCleanup(() => document.removeEventListener("keydown", close));
  });
  const onRowContextMenu = (e: MouseEvent, row: Row) => {
    e.preventDefault();
    const path = `/${objectLink(row.context, "apps/v1", kind(), row.namespace, row.name)}`;
    const open = openEntries({ path, navigate: (p) => tabs.navigateTo(p), backgroundTab: (p) => tabs.createTab(p), newWindow: (p) => tabs.openInNewWindow(p, []) });
    setMenu({ x: e.clientX, y: e.clientY, entries: revisionEntries(props.owner, kind(), row, open) });
  };
  return (
    <div class="h-full p-3" data-testid="revisions">
      <ChildList
        parentKind={props.owner.kind}
        apiVersion="apps/v1"
        kind={kind()}
        list={props.revisions.list}
        columnsDef={props.revisions.source.columnsDef}
        onRowContextMenu={onRowContextMenu}
      />
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}
