import { createMemo, createSignal, For, Show } from "solid-js";
import { StatusBadge } from "../components/StatusBadge";
import { focusInTable, focusInText } from "../frame/focus";
import { ActionBar } from "../detail/ActionBar";
import { DetailFrame } from "../detail/DetailFrame";
import { DetailTabs } from "../detail/DetailTabs";
import { Field, FieldGrid, SubTitle } from "../detail/FieldGrid";
import { ObjectLink } from "../detail/ObjectLink";
import { YamlBlock } from "../detail/YamlBlock";
import type { TabViewProps } from "../tabs/views";
import { registerShortcut } from "../frame/shortcutsContext";
import { ContextMenu, type MenuAt } from "../menus/ContextMenu";
import type { MenuEntry } from "../menus/entries";
import { MenuShortcuts } from "../menus/MenuShortcuts";
import { ChildList } from "../table/ChildList";
import { useResourceObject, type ObjectRef, type Row } from "../watch";
import { revisionColumns } from "./columns";
import { openRollback, openUninstall, openUpgrade } from "./dialogs";
import { manifestObjects } from "./manifest";
import { releaseRefOf, type ReleaseRef } from "./operations";
import { chartLabel, HELM_API_VERSION, RELEASE_KIND, releaseStatusColors, type ReleaseObject } from "./release";
import { revisionOf } from "./rollback";
import { useRevisions } from "./revisions";
import { mergeValues } from "./values";

const barButton = "rounded px-2 py-1 text-xs hover:bg-base-300 disabled:opacity-50 disabled:hover:bg-transparent";

function Overview(props: { release: ReleaseObject }) {
  const [withDefaults, setWithDefaults] = createSignal(false);
  const meta = () => props.release.chart?.metadata ?? {};
  const values = () => (withDefaults() ? mergeValues(props.release.chart?.values, props.release.config) : props.release.config);
  return (
    <div class="flex flex-col gap-4 p-3" data-testid="overview">
      <FieldGrid columns={3}>
        <Field name="Status">
          <Show when={props.release.info?.status}>{(s) => <StatusBadge status={s()} colors={releaseStatusColors} />}</Show>
        </Field>
        <Field name="Chart">{chartLabel(meta().name, meta().version)}</Field>
        <Field name="App Version">{meta().appVersion ?? undefined}</Field>
        <SubTitle
          name="Values"
          aside={
            <label class="flex items-center gap-1 text-xs font-normal text-soft">
              <input type="checkbox" checked={withDefaults()} onChange={(e) => setWithDefaults(e.currentTarget.checked)} />
              Include default values
            </label>
          }
        />
      </FieldGrid>
      <YamlBlock value={values()} autoHeight maxHeight={50} testId="release-values" />
    </div>
  );
}

function Resources(props: { release: ReleaseObject; context: string; namespace: string }) {
  const objects = createMemo(() => manifestObjects(props.release.manifest, props.namespace));
  return (
    <div class="p-3" data-testid="release-resources">
      <Show when={objects().length > 0} fallback={<p class="text-sm text-muted">This Release does not contain resources.</p>}>
        <table class="w-full table-fixed text-left text-[13px]">
          <thead class="text-xs text-muted">
            <tr>
              <th class="w-[40%] py-1 font-medium">Name</th>
              <th class="w-[20%] py-1 font-medium">Namespace</th>
              <th class="py-1 font-medium">Kind</th>
            </tr>
          </thead>
          <tbody>
            <For each={objects()}>
              {(o) => (
                <tr class="border-t border-line" data-kind={o.kind}>
                  <td class="truncate py-0.5 pr-3">
                    <Show when={o.linkable} fallback={<span>{o.name}</span>}>
                      <ObjectLink to={{ context: props.context, apiVersion: o.apiVersion, kind: o.kind, namespace: o.namespace || undefined, name: o.name }} />
                    </Show>
                  </td>
                  <td class="truncate py-0.5 pr-3">{o.namespace || "-"}</td>
                  <td class="truncate py-0.5">{o.kind}</td>
                </tr>
              )}
            </For>
          </tbody>
        </table>
      </Show>
    </div>
  );
}

function History(props: { release: ReleaseRef; isSleeping: () => boolean }) {
  const list = useRevisions(() => props.release, revisionColumns, props.isSleeping);
  const [menu, setMenu] = createSignal<MenuAt>();
  const [chosen, setChosen] = createSignal<Row>();
  let host: HTMLDivElement | undefined;
  const highest = () => Math.max(...list.state.rows.map(revisionOf));
  const entries = (row: Row): MenuEntry[] => {
    const revision = revisionOf(row);
    return [{ label: "Rollback to this revision", shortcut: ["R"], disabled: revision >= highest(), onSelect: () => openRollback(props.release, revision) }];
  };
  const onRowContextMenu = (e: MouseEvent, row: Row) => {
    e.preventDefault();
    setChosen(row);
    setMenu({ x: e.clientX, y: e.clientY, entries: entries(row) });
  };
  return (
    <div ref={host} class="h-full">
      <ChildList
        parentKind={RELEASE_KIND}
        apiVersion={HELM_API_VERSION}
        kind="ReleaseRevision"
        list={list}
        columnsDef={revisionColumns}
        onRowClick={(_e, row) => setChosen(row)}
        onRowContextMenu={onRowContextMenu}
      />
      {/* The last clicked row's entry answers its key while the focus is in the table. */}
      <Show when={chosen()}>{(row) => <MenuShortcuts entries={entries(row())} within={() => host} />}</Show>
      <Show when={menu()}>{(m) => <ContextMenu menu={m()} onClose={() => setMenu(undefined)} />}</Show>
    </div>
  );
}

export default function ReleaseView(props: TabViewProps) {
  const ref = createMemo(
    (): ObjectRef => ({ context: props.params.context, apiVersion: HELM_API_VERSION, kind: RELEASE_KIND, namespace: props.params.namespace, name: props.params.name }),
    undefined,
    { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) },
  );
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const release = () => object.resource as ReleaseObject | undefined;
  const releaseRef = () => releaseRefOf(ref());
  const version = () => release()?.version ?? 0;

  const upgrade = () => {
    const r = release();
    if (!r) return;
    const meta = r.chart?.metadata ?? {};
    openUpgrade(releaseRef(), { chartName: meta.name ?? "", chartVersion: meta.version ?? "", config: r.config });
  };
  const rollback = () => {
    if (version() > 1) openRollback(releaseRef());
  };
  // The page's keys act only outside tables (whose rows have keys of their own) and texts.
  const pageKey = (when: () => boolean, act: () => void) => () => (focusInTable() || focusInText() || !when() ? false : (act(), true));
  registerShortcut(["U"], pageKey(() => release() !== undefined, upgrade));
  registerShortcut(["R"], pageKey(() => version() > 1, rollback));

  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <ActionBar tabId={props.tabId}>
        <button class={barButton} title="Upgrade U" onClick={upgrade}>
          Upgrade
        </button>
        <button class={barButton} title="Rollback R" disabled={version() <= 1} onClick={rollback}>
          Rollback
        </button>
        <button class={barButton} onClick={() => openUninstall([releaseRef()])}>
          Uninstall
        </button>
      </ActionBar>
      <Show when={release()}>
        {(r) => (
          <DetailTabs tabs={["Overview", "Resources", "History", "Notes"]}>
            <DetailTabs.Content name="Overview">
              <Overview release={r()} />
            </DetailTabs.Content>
            <DetailTabs.Content name="Resources">
              <Resources release={r()} context={ref().context} namespace={ref().namespace ?? ""} />
            </DetailTabs.Content>
            <DetailTabs.Content name="History">
              <History release={releaseRef()} isSleeping={props.isSleeping} />
            </DetailTabs.Content>
            <DetailTabs.Content name="Notes">
              <div class="p-3" data-testid="release-notes">
                <Show when={r().info?.notes} fallback={<p class="text-sm text-muted">This release does not have a NOTES.txt file.</p>}>
                  {(notes) => <pre class="font-mono text-xs whitespace-pre-wrap">{notes()}</pre>}
                </Show>
              </div>
            </DetailTabs.Content>
          </DetailTabs>
        )}
      </Show>
    </DetailFrame>
  );
}
