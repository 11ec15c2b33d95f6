import { createMemo, createSignal, For, Show } from "solid-js";
import { plural } from "../components/plural";
import { keys } from "../state/keys";
import { persistedToggle } from "../state/persisted";
import { AgeCell } from "../table/AgeCell";
import { resourceCache } from "../watch/resourceCache";
import type { ObjectMeta, ObjectRef } from "../watch/types";
import { MoreDialog, type DialogEntry } from "./MoreDialog";
import { isNamespacedKind, useNamespacedKinds } from "./namespacedKinds";
import { ObjectLink, type LinkTarget } from "./ObjectLink";
import { groupReferences, orderEntries, SHOWN_PER_GROUP } from "./referencedBy";
import { workloadReferences, type Reference } from "./references";
import { useSelectTab } from "./DetailTabs";
import { useDetailView } from "./viewContext";
import { useReferencedBy } from "./useReferencedBy";

interface Owner {
  apiVersion?: string;
  kind?: string;
  name?: string;
}

function ownerLinks(ref: ObjectRef, meta: ObjectMeta, namespaced: string[]): LinkTarget[] {
  const owners = (Array.isArray(meta.ownerReferences) ? meta.ownerReferences : []) as Owner[];
  return owners
    .filter((o) => o.kind && o.name)
    .map((o) => ({
      context: ref.context,
      apiVersion: o.apiVersion ?? "",
      kind: o.kind!,
      name: o.name!,
      namespace: isNamespacedKind(o.kind!, namespaced) ? ref.namespace : undefined,
    }));
}

// The references the kind's row carries, else those of the object's pod spec.
function referencesOf(ref: ObjectRef): Reference[] {
  const row = resourceCache().row(ref);
  if (Array.isArray(row?.references)) return row.references as Reference[];
  const object = resourceCache().get(ref);
  return object ? workloadReferences(ref.kind, object) : [];
}

function Group(props: { heading: string; kind: string; entries: DialogEntry[]; objectRef: ObjectRef }) {
  const [open, setOpen] = createSignal(false);
  const more = () => props.entries.length - SHOWN_PER_GROUP;
  const title = () => (props.objectRef.namespace ? `${props.objectRef.namespace}/${props.objectRef.name}` : props.objectRef.name);
  return (
    <div class="flex min-w-0 flex-col gap-0.5" data-testid="reference-group" data-group={props.heading}>
      <div class="text-xs text-muted">{plural(props.heading, props.entries.length)}</div>
      <For each={props.entries.slice(0, SHOWN_PER_GROUP)}>
        {(e) => (
          <div class="flex items-center gap-2 text-sm" data-testid="reference-entry">
            <ObjectLink to={e} />
            <Show when={e.status}>{(s) => <span class="text-xs" data-status={s()}>{s()}</span>}</Show>
            <Show when={e.creationTimestamp}>
              {(t) => (
                <span class="text-xs text-muted">
                  <AgeCell timestamp={t()} />
                </span>
              )}
            </Show>
          </div>
        )}
      </For>
      <Show when={more() > 0}>
        <button class="self-start text-xs text-accent hover:underline" onClick={() => setOpen(true)}>{`+${more()} more`}</button>
      </Show>
      <Show when={open()}>
        <MoreDialog title={title()} context={props.objectRef.context} kind={props.kind} entries={props.entries} onClose={() => setOpen(false)} />
      </Show>
    </div>
  );
}

// A longer value (a last-applied configuration, a huge annotation) is cut
// here, so that the page stays quick; the YAML tab holds the whole of it.
const VALUE_SHOWN = 4096;

// The part of a value shown on the page; none when it is shown whole.
function cutValue(value: string, limit = VALUE_SHOWN): string | undefined {
  if (value.length <= limit) return undefined;
  // Not between the halves of a surrogate pair.
  const end = /[\uD800-\uDBFF]/.test(value[limit - 1]) ? limit - 1 : limit;
  return value.slice(0, end);
}

const sizeText = (chars: number) => `${chars.toLocaleString("en-US")} characters`;

function KeyValue(props: { name: string; value: unknown }) {
  const selectTab = useSelectTab();
  const text = () => (typeof props.value === "string" ? props.value : String(props.value ?? ""));
  const cut = createMemo(() => cutValue(text()));
  return (
    <div class="text-sm break-all" data-testid="metadata-entry">
      {`${props.name}: ${cut() ?? text()}`}
      <Show when={cut() !== undefined}>
        <span class="text-muted">{` … (${sizeText(text().length)}) `}</span>
        <button class="text-xs text-accent hover:underline" title="The whole value is on the YAML tab" data-testid="metadata-show-all" onClick={() => selectTab("YAML")}>
          show all
        </button>
      </Show>
    </div>
  );
}

function KeyValues(props: { name: string; title: string; values: Record<string, string> | undefined }) {
  const expanded = persistedToggle(keys.metadataExpanded(props.name), false);
  const entries = () => Object.entries(props.values ?? {});
  const shown = () => (expanded.value() ? entries() : entries().slice(0, SHOWN_PER_GROUP));
  const more = () => entries().length - SHOWN_PER_GROUP;
  return (
    <Show when={entries().length > 0}>
      <div class="flex min-w-0 flex-col gap-0.5" data-testid={`metadata-${props.name}`}>
        <div class="text-xs text-muted">{props.title}</div>
        <For each={shown()}>{([k, v]) => <KeyValue name={k} value={v} />}</For>
        <Show when={more() > 0}>
          <button class="self-start text-xs text-accent hover:underline" onClick={() => expanded.toggle()}>
            {expanded.value() ? "show less" : `+${more()} more`}
          </button>
        </Show>
      </div>
    </Show>
  );
}

const count = (n: number, word: string, tip: string) => (
  <Show when={n > 0}>
    <span class="text-xs text-muted" title={tip}>{`${n} ${plural(word, n)}`}</span>
  </Show>
);

export function MetadataPanel(props: { objectRef: ObjectRef; metadata: ObjectMeta | undefined }) {
  const view = useDetailView();
  const open = persistedToggle(keys.metadataPanelOpen(props.objectRef.kind), true);
  const meta = () => props.metadata ?? {};
  const namespaced = useNamespacedKinds();
  const owners = createMemo(() => ownerLinks(props.objectRef, meta(), namespaced()));
  const references = createMemo(() => {
    void props.metadata?.resourceVersion;
    return referencesOf(props.objectRef);
  });
  const referenceGroups = createMemo(() => [...groupReferences(references()).entries()]);
  const referencedBy = useReferencedBy(props.objectRef, view.isSleeping);
  const referringGroups = createMemo(() => [...referencedBy.groups().entries()].map(([kind, list]) => [kind, orderEntries(list)] as const));
  const referringCount = () => referringGroups().reduce((n, [, list]) => n + list.length, 0);
  const errors = () => Object.entries(referencedBy.errors());
  const labels = () => (meta().labels ?? {}) as Record<string, string>;
  const annotations = () => (meta().annotations ?? {}) as Record<string, string>;
  const deletion = () => (typeof meta().deletionTimestamp === "string" ? (meta().deletionTimestamp as string) : undefined);
  const visible = () =>
    owners().length > 0 || deletion() !== undefined || references().length > 0 || Object.keys(labels()).length > 0 ||
    Object.keys(annotations()).length > 0 || referringCount() > 0 || referencedBy.loading() || errors().length > 0;

  const spinner = () => (
    <Show when={referencedBy.loading()}>
      <span class="inline-block h-3 w-3 animate-spin rounded-full border-2 border-soft/30 border-t-accent" data-testid="referenced-by-loading" />
    </Show>
  );

  return (
    <Show when={visible()}>
      <section class="rounded border border-line" data-testid="metadata-panel" data-open={open.value() ? "true" : "false"}>
        <button class="flex w-full items-center gap-3 px-3 py-1.5 text-left text-xs" onClick={() => open.toggle()} aria-expanded={open.value()}>
          <span>{open.value() ? "▾" : "▸"} Metadata</span>
          <Show when={!open.value()}>
            <For each={owners()}>{(o) => <ObjectLink to={o} text={`${o.kind}: ${o.name}`} />}</For>
            {count(references().length, "Reference", references().map((r) => `${r.kind}: ${r.name}`).join("\n"))}
            {count(referringCount(), "Referrer", referringGroups().map(([k, l]) => `${plural(k, l.length)}: ${l.length}`).join("\n"))}
            {spinner()}
            <Show when={deletion()}>
              {(t) => (
                <span class="text-xs text-warn">
                  Terminating <AgeCell timestamp={t()} />
                </span>
              )}
            </Show>
            {count(Object.keys(labels()).length, "Label", Object.entries(labels()).map(([k, v]) => `${k}: ${cutValue(String(v), 200) ?? v}`).join("\n"))}
            {count(Object.keys(annotations()).length, "Annotation", Object.keys(annotations()).join("\n"))}
          </Show>
        </button>
        <Show when={open.value()}>
          <div class="grid grid-cols-1 gap-3 px-3 pb-3 md:grid-cols-2">
            <Show when={deletion()}>
              {(t) => (
                <div class="text-sm text-warn" data-testid="metadata-terminating">
                  Terminating <AgeCell timestamp={t()} />
                </div>
              )}
            </Show>
            <Show when={owners().length > 0}>
              <div class="flex flex-col gap-0.5" data-testid="metadata-owner">
                <div class="text-xs text-muted">Owner</div>
                <For each={owners()}>{(o) => <ObjectLink to={o} text={`${o.kind}: ${o.name}`} />}</For>
              </div>
            </Show>
            <Show when={references().length > 0}>
              <div class="flex flex-col gap-2" data-testid="metadata-references">
                <div class="text-xs font-semibold text-strong">References</div>
                <For each={referenceGroups()}>
                  {([group, list]) => <Group heading={group} kind={list[0].kind} entries={list} objectRef={props.objectRef} />}
                </For>
              </div>
            </Show>
            <Show when={referringCount() > 0 || errors().length > 0 || referencedBy.loading()}>
              <div class="flex flex-col gap-2" data-testid="metadata-referenced-by">
                <div class="flex items-center gap-2 text-xs font-semibold text-strong">Referenced By {spinner()}</div>
                <For each={referringGroups()}>{([kind, list]) => <Group heading={kind} kind={kind} entries={list} objectRef={props.objectRef} />}</For>
                <For each={errors()}>
                  {([kind, message]) => (
                    <div class="text-xs text-status-error break-words" data-testid="referenced-by-error">{`${plural(kind, 2)}: ${message}`}</div>
                  )}
                </For>
              </div>
            </Show>
            <KeyValues name="labels" title="Labels" values={labels()} />
            <KeyValues name="annotations" title="Annotations" values={annotations()} />
          </div>
        </Show>
      </section>
    </Show>
  );
}
