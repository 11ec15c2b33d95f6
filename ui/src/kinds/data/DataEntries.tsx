import { createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { dataEntries, FILTER_FROM, filterEntries, PAGE_SIZE, type DataEntry } from "./entries";

// Calls `seen` once the element first comes into view.
export function whenInView(el: Element, seen: () => void): void {
  if (typeof IntersectionObserver === "undefined") return seen();
  const observer = new IntersectionObserver((records) => {
    if (records.some((r) => r.isIntersecting)) {
      observer.disconnect();
      seen();
    }
  });
  observer.observe(el);
  onCleanup(() => observer.disconnect());
}

// The key/value pairs of an object's data: a filter from five entries on,
// twenty drawn at a time, more as the end comes into view.
export function DataEntries(props: { data: unknown; header?: JSX.Element; children: (entry: DataEntry) => JSX.Element }) {
  const entries = createMemo(() => dataEntries(props.data));
  const [filter, setFilter] = createSignal("");
  const [limit, setLimit] = createSignal(PAGE_SIZE);
  const shown = createMemo(() => filterEntries(entries(), filter()));
  let top!: HTMLDivElement;
  let end!: HTMLDivElement;
  createEffect(
    on(filter, () => {
      setLimit(PAGE_SIZE);
      top?.scrollIntoView?.({ block: "nearest" });
    }, { defer: true }),
  );
  onMount(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((records) => {
      if (!records.some((r) => r.isIntersecting) || limit() >= shown().length) return;
      setLimit((l) => l + PAGE_SIZE);
      // Still in view after the new entries (short ones): observing again reports it once more.
      requestAnimationFrame(() => {
        observer.unobserve(end);
        observer.observe(end);
      });
    });
    observer.observe(end);
    onCleanup(() => observer.disconnect());
  });
  return (
    <section class="flex min-w-0 flex-col gap-2" data-testid="data-entries" ref={top}>
      <div class="flex items-center gap-3">
        <h3 class="text-sm font-semibold text-strong">Data</h3>
        {props.header}
        <Show when={entries().length >= FILTER_FROM}>
          <input
            class="rounded border border-line bg-base-100 px-2 py-0.5 text-sm"
            placeholder="Filter..."
            value={filter()}
            onInput={(e) => setFilter(e.currentTarget.value)}
            data-testid="data-filter"
          />
          <span class="text-xs text-muted" data-testid="data-count">{`${shown().length} of ${entries().length} records`}</span>
        </Show>
      </div>
      <Show when={entries().length > 0} fallback={<span class="text-muted">-</span>}>
        <Show when={shown().length > 0} fallback={<span class="text-sm text-muted">No records match this filter.</span>}>
          <div class="flex flex-col divide-y divide-line rounded border border-line">
            <For each={shown().slice(0, limit())}>{(entry) => props.children(entry)}</For>
          </div>
        </Show>
      </Show>
      <div ref={end} class="h-px" data-testid="data-end" />
    </section>
  );
}

// The key line of an entry, its buttons shown on hover.
export function EntryKey(props: { name: string; children?: JSX.Element }) {
  return (
    <div class="flex items-center gap-2 text-xs">
      <span class="font-semibold text-strong" data-testid="entry-key">{props.name}</span>
      <span class="flex items-center gap-1 opacity-0 group-hover:opacity-100 focus-within:opacity-100">{props.children}</span>
    </div>
  );
}
