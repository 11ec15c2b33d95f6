import { createEffect, createMemo, createSignal, Show } from "solid-js";
import { TabLink } from "../components/TabLink";
import { CopyButton } from "../detail/CopyButton";
import { objectPath } from "../detail/ObjectLink";
import { DiffView } from "../editor";
import type { TabViewProps } from "../tabs/views";
import { keys } from "../state/keys";
import { persistedToggle } from "../state/persisted";
import { identityConverter, registerFallbackConverter } from "../watch/converters";
import type { ObjectRef, WatchedObject } from "../watch/types";
import { useResourceObject } from "../watch/useResourceObject";
import { HoldButton } from "./HoldButton";
import { compareText } from "./normalize";
import { compareRefOf } from "./refs";

const sameRef = (a: ObjectRef | undefined, b: ObjectRef | undefined) => JSON.stringify(a) === JSON.stringify(b);

// Each side watches its own object: the list the two were chosen in has
// stopped by now, and a new window has no list at all.
function useSide(params: () => Record<string, string>, side: "1" | "2", isSleeping: () => boolean) {
  const ref = createMemo(() => compareRefOf(params(), side), undefined, { equals: sameRef });
  const known = createMemo(() => {
    const r = ref();
    if (r) registerFallbackConverter(r.apiVersion, r.kind, identityConverter);
    return r;
  });
  const watched = useResourceObject(known, { isSleeping });
  return { ref, object: () => (ref() ? watched.resource : undefined) };
}

function SideHeader(props: { objectRef: ObjectRef | undefined; testId: string }) {
  return (
    <div class="flex min-w-0 flex-1 items-center gap-2 px-3 py-2 text-sm" data-testid={props.testId}>
      <Show when={props.objectRef} fallback={<span class="text-muted">No object</span>}>
        {(ref) => (
          <>
            <span class="text-muted">{ref().context}</span>
            <span>{ref().kind}</span>
            <Show when={ref().namespace}>{(ns) => <span class="text-muted">{ns()}/</span>}</Show>
            <TabLink path={objectPath(ref())} class="truncate font-semibold text-accent hover:underline">
              {ref().name}
            </TabLink>
            <CopyButton text={ref().name} />
          </>
        )}
      </Show>
    </div>
  );
}

function Checkbox(props: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label class="flex cursor-pointer items-center gap-1.5 text-xs select-none">
      <input type="checkbox" class="accent-accent" checked={props.checked} onChange={(e) => props.onChange(e.currentTarget.checked)} />
      {props.label}
    </label>
  );
}

// Two objects' YAML side by side, kept live.
export default function CompareView(props: TabViewProps) {
  const left = useSide(() => props.params, "1", props.isSleeping);
  const right = useSide(() => props.params, "2", props.isSleeping);
  const includeMetadata = persistedToggle(keys.compareIncludeMetadataAndStatus, false);
  const onlyDifferences = persistedToggle(keys.compareOnlyShowDifferences, false);
  // Never stored: decoded values live only in the texts below while this is on.
  const [decoding, setDecoding] = createSignal(false);
  // "Decode All" held from the keyboard decodes while the key is down.
  const [keyHeld, setKeyHeld] = createSignal(false);
  const isSecret = (o: WatchedObject | undefined, ref: ObjectRef | undefined) => (o?.kind ?? ref?.kind) === "Secret";
  const bothSecrets = () => isSecret(left.object(), left.ref()) && isSecret(right.object(), right.ref());
  const options = () => ({ includeMetadataAndStatus: includeMetadata.value(), decodeSecrets: (decoding() || keyHeld()) && bothSecrets() });
  const original = createMemo(() => compareText(left.object(), options()));
  const modified = createMemo(() => compareText(right.object(), options()));

  const title = () => `Compare ${left.ref()?.name ?? ""} and ${right.ref()?.name ?? ""}`;
  createEffect(() => props.setTabTitle(title()));
  createEffect(() => props.setWindowTitle(title()));

  return (
    <div class="flex h-full flex-col" data-testid="compare-view" data-decoding={decoding() || keyHeld() ? "" : undefined}>
      <div class="flex shrink-0 divide-x divide-line border-b border-line">
        <SideHeader objectRef={left.ref()} testId="compare-header-1" />
        <SideHeader objectRef={right.ref()} testId="compare-header-2" />
      </div>
      <div class="flex shrink-0 items-center gap-4 border-b border-line px-3 py-1.5">
        <Checkbox label="Include Metadata and Status" checked={includeMetadata.value()} onChange={(on) => includeMetadata.set(on)} />
        <Checkbox label="Only Differences" checked={onlyDifferences.value()} onChange={(on) => onlyDifferences.set(on)} />
        <Show when={bothSecrets()}>
          <Show
            when={decoding()}
            fallback={<HoldButton onHeld={() => setDecoding(true)} onKeyHeld={setKeyHeld}>
                Decode All
              </HoldButton>}
          >
            <button type="button" class="rounded border border-line px-2 py-0.5 text-xs hover:bg-soft/10" onClick={() => setDecoding(false)}>
              Encode All
            </button>
          </Show>
        </Show>
      </div>
      <div class="min-h-0 flex-1">
        <DiffView original={original()} modified={modified()} onlyDifferences={onlyDifferences.value()} class="h-full w-full" testId="compare-diff" />
      </div>
    </div>
  );
}
