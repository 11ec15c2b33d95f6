import { createMemo, createSignal, For, Match, Show, Suspense, Switch, type JSX } from "solid-js";
import { Button } from "../components/Button";
import { StatusBadge } from "../components/StatusBadge";
import { DiffView } from "../editor";
import { YamlBlock } from "../detail/YamlBlock";
import { AgeCell } from "../table/AgeCell";
import { Spinner } from "../table/ListView";
import type { Row } from "../watch";
import { closeHelmDialog } from "./dialogs";
import { runRollback, type ReleaseRef } from "./operations";
import { releaseStatusColors } from "./release";
import { revisionColumns } from "./columns";
import { revisionOf, rollbackChoices, stepRevision, footerNote, valuesChange } from "./rollback";
import { useRevisions } from "./revisions";
import { ReleaseModal } from "./ReleaseModal";
import { valuesText } from "./values";

const GRID = "grid grid-cols-[5rem_8rem_1fr_7rem_5rem] items-center gap-2 px-2 py-1";

// A revision's cells; `lead` stands in for the plain revision number.
function RevisionCells(props: { row: Row; lead?: JSX.Element }) {
  return (
    <>
      <span class="flex items-center gap-2">{props.lead ?? revisionOf(props.row)}</span>
      <span>
        <StatusBadge status={String(props.row.status ?? "")} colors={releaseStatusColors} />
      </span>
      <span class="truncate">{String(props.row.chart ?? "")}</span>
      <span class="truncate">{String(props.row.appVersion ?? "-")}</span>
      <AgeCell timestamp={props.row.creationTimestamp} />
    </>
  );
}

export function RollbackDialog(props: { release: ReleaseRef; revision?: number }) {
  const list = useRevisions(() => props.release, revisionColumns);
  const choices = createMemo(() => rollbackChoices(list.state.rows, props.revision));
  const [picked, setPicked] = createSignal<number>();
  const selectedRevision = () => picked() ?? choices().initial;
  const selected = () => choices().candidates.find((r) => revisionOf(r) === selectedRevision());
  const [mode, setMode] = createSignal<"changes" | "full">("changes");
  const radios = new Map<number, HTMLInputElement>();

  const step = (by: 1 | -1) => {
    const next = stepRevision(choices().candidates, selectedRevision(), by);
    if (next === undefined) return;
    setPicked(next);
    radios.get(next)?.focus();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    step(e.key === "ArrowDown" ? 1 : -1);
  };

  const rollback = () => {
    const current = choices().current;
    const target = selected();
    if (!current || !target) return;
    closeHelmDialog();
    void runRollback(props.release, revisionOf(current), revisionOf(target));
  };

  const failedMessage = (r: number) => `Revision ${r} failed when it was deployed. Rolling back to it may fail again.`;
  const status = () => list.status.perContext[props.release.context];

  const note = () => {
    const current = choices().current;
    const target = selected();
    if (!current || !target) return undefined;
    const n = footerNote(current, target);
    return (
      <span data-testid="rollback-footer">
        {n.revisions}
        <Show when={n.chart}>
          {(c) => (
            <>
              {` · ${c().from} → `}
              <span class="text-soft">{c().to}</span>
            </>
          )}
        </Show>
      </span>
    );
  };

  return (
    <ReleaseModal
      release={props.release}
      large
      note={note()}
      actions={
        <Button class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-50" tooltip="Rollback" shortcut={["Meta", "Enter"]} disabled={!selected()} onClick={rollback}>
          Rollback
        </Button>
      }
    >
      <div class="flex flex-col gap-3 text-sm" data-testid="rollback-dialog" onKeyDown={onKeyDown}>
        <Switch>
          <Match when={list.state.rows.length === 0 && list.status.loading}>
            <div class="h-24">
              <Spinner />
            </div>
          </Match>
          <Match when={list.state.rows.length === 0 && status()?.error}>
            <p class="text-status-error">{status()?.message}</p>
          </Match>
          <Match when={list.state.rows.length === 0}>
            <p class="text-muted">No revisions found for this release.</p>
          </Match>
          <Match when={choices().current}>
            {(current) => (
              <div class="flex flex-col rounded border border-line">
                <div class={`${GRID} border-b border-line text-xs text-muted`}>
                  <span>Revision</span>
                  <span>Status</span>
                  <span>Chart</span>
                  <span>App Version</span>
                  <span>Age</span>
                </div>
                <div class={`${GRID} text-muted`} data-testid="current-revision">
                  <RevisionCells
                    row={current()}
                    lead={
                      <>
                        {revisionOf(current())}
                        <span class="text-xs text-muted">current</span>
                      </>
                    }
                  />
                </div>
                <Show when={choices().candidates.length > 0} fallback={<p class="px-2 py-1 text-muted">There's no earlier revision to roll back to.</p>}>
                  <div role="radiogroup" aria-label="Revision to roll back to" class="max-h-48 overflow-auto">
                    <For each={choices().candidates}>
                      {(row) => (
                        <label class={`${GRID} cursor-pointer hover:bg-soft/10 ${selectedRevision() === revisionOf(row) ? "bg-accent/10" : ""}`} data-revision={revisionOf(row)}>
                          <RevisionCells
                            row={row}
                            lead={
                              <>
                                <input
                                  type="radio"
                                  name="rollback-revision"
                                  ref={(el) => radios.set(revisionOf(row), el)}
                                  checked={selectedRevision() === revisionOf(row)}
                                  onChange={() => setPicked(revisionOf(row))}
                                  onKeyDown={(e) => {
                                    if (e.key === "Enter") setPicked(revisionOf(row));
                                  }}
                                />
                                {revisionOf(row)}
                              </>
                            }
                          />
                        </label>
                      )}
                    </For>
                  </div>
                </Show>
              </div>
            )}
          </Match>
        </Switch>
        <Show when={selected()?.status === "failed"}>
          <p class="text-warn" data-testid="failed-revision">{failedMessage(selectedRevision() ?? 0)}</p>
        </Show>
        <Show when={choices().current && selected()}>
          <div class="flex items-center gap-3">
            <span class="font-semibold text-strong">Values</span>
            <div class="flex overflow-hidden rounded border border-line text-xs">
              <For each={[["changes", "Changes"], ["full", "Full"]] as const}>
                {([value, label]) => (
                  <button class={`px-2 py-0.5 ${mode() === value ? "bg-accent text-white" : "hover:bg-soft/10"}`} aria-pressed={mode() === value} onClick={() => setMode(value)}>
                    {label}
                  </button>
                )}
              </For>
            </div>
          </div>
          <RollbackValues current={choices().current!} selected={selected()!} mode={mode()} />
        </Show>
      </div>
    </ReleaseModal>
  );
}

function RollbackValues(props: { current: Row; selected: Row; mode: "changes" | "full" }) {
  const change = () => valuesChange(props.current, props.selected);
  const diff = () => {
    const c = change();
    return c.kind === "diff" ? c : undefined;
  };
  const same = () => {
    const c = change();
    return c.kind === "same" ? c.text : undefined;
  };
  return (
    <Switch>
      <Match when={props.mode === "changes" && same()}>{(text) => <p class="text-muted" data-testid="same-values">{text()}</p>}</Match>
      <Match when={props.mode === "changes" && diff()}>
        {(d) => (
          <div class="flex flex-col gap-1">
            <div class="grid grid-cols-2 text-xs text-muted">
              <span>{`Revision ${revisionOf(props.current)} (current)`}</span>
              <span>{`Revision ${revisionOf(props.selected)}`}</span>
            </div>
            <Suspense>
              <DiffView original={d().original} modified={d().modified} class="h-72 w-full" testId="rollback-diff" />
            </Suspense>
          </div>
        )}
      </Match>
      <Match when={valuesText(props.selected.config) === ""}>
        <p class="text-muted">{`Revision ${revisionOf(props.selected)} was deployed with the chart's default values.`}</p>
      </Match>
      <Match when={true}>
        <YamlBlock value={props.selected.config} testId="rollback-full" />
      </Match>
    </Switch>
  );
}
