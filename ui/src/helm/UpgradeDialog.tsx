import { createMemo, createResource, createSignal, For, Match, Show, Suspense, Switch } from "solid-js";
import { Button } from "../components/Button";
import { listChartVersions } from "../command";
import { CodeEditor } from "../editor";
import { closeHelmDialog } from "./dialogs";
import { ReleaseModal } from "./ReleaseModal";
import { messageOf, runUpgrade, type ReleaseRef } from "./operations";
import { valuesText } from "./values";
import { emptyListingText, failedListingText, manualProblem, newerVersionsText, versionChoices } from "./versions";

interface UpgradeDialogProps {
  release: ReleaseRef;
  chartName: string;
  chartVersion: string;
  config: unknown;
}

type Source = "repository" | "manual";

const field = "w-full rounded border border-line bg-base-100 px-2 py-1 text-sm";

export function UpgradeDialog(props: UpgradeDialogProps) {
  const [versions] = createResource(() => listChartVersions({ context: props.release.context, chartName: props.chartName }));
  // A rejection reaches the resource wrapped in an Error of its own.
  const listingError = () => {
    const e: unknown = versions.error;
    return e instanceof Error && e.cause !== undefined ? e.cause : e;
  };
  const entries = () => (versions.state === "ready" ? versions() : []);
  const loading = () => versions.loading;
  const listed = createMemo(() => versionChoices(entries(), props.chartVersion));
  const [picked, setPicked] = createSignal<number>();
  const selectedIndex = () => picked() ?? (listed().currentIndex >= 0 ? listed().currentIndex : undefined);
  const selected = () => {
    const i = selectedIndex();
    return i === undefined ? undefined : entries()[i];
  };
  const [chosenSource, setChosenSource] = createSignal<Source>();
  const source = (): Source => chosenSource() ?? (loading() || entries().length > 0 ? "repository" : "manual");
  const [chart, setChart] = createSignal("");
  const [version, setVersion] = createSignal("");
  const [values, setValues] = createSignal(valuesText(props.config));
  const [force, setForce] = createSignal(false);

  const switchTo = (s: Source) => {
    if (s === "manual" && chart().trim() === "") {
      const e = selected();
      if (e) {
        setChart(e.name);
        setVersion(e.version);
      }
    }
    setChosenSource(s);
  };

  const manualHint = () => manualProblem(chart(), version());
  const target = (): { repoChart: string; chartVersion: string } | undefined => {
    if (source() === "manual") return manualHint() ? undefined : { repoChart: chart().trim(), chartVersion: version().trim() };
    const e = selected();
    return e ? { repoChart: e.name, chartVersion: e.version } : undefined;
  };

  const confirm = () => {
    const t = target();
    if (!t) return;
    closeHelmDialog();
    void runUpgrade({ release: props.release, currentVersion: props.chartVersion, ...t, values: values(), force: force() });
  };

  // Entries grouped under their repository chart name, in helm's order.
  const groups = createMemo(() => {
    const out: { name: string; items: { index: number; label: string }[] }[] = [];
    listed().choices.forEach((c, index) => {
      let g = out.find((x) => x.name === c.entry.name);
      if (!g) out.push((g = { name: c.entry.name, items: [] }));
      g.items.push({ index, label: c.label });
    });
    return out;
  });

  return (
    <ReleaseModal
      release={props.release}
      large
      note={<Show when={source() === "manual" && manualHint()}>{(h) => <span data-testid="upgrade-hint">{h()}</span>}</Show>}
      actions={
        <Button class="rounded bg-accent px-3 py-1 text-sm text-white disabled:opacity-50" tooltip="Upgrade" shortcut={["Meta", "Enter"]} disabled={!target()} onClick={confirm}>
          Confirm
        </Button>
      }
    >
      <div class="flex flex-col gap-3 text-sm" data-testid="upgrade-dialog">
        <div class="flex items-center gap-4" role="radiogroup" aria-label="Chart source">
          <For each={[["repository", "Repository"], ["manual", "Manual"]] as const}>
            {([value, label]) => (
              <label class="flex items-center gap-1">
                <input type="radio" name="chart-source" value={value} checked={source() === value} onChange={() => switchTo(value)} />
                {label}
              </label>
            )}
          </For>
        </div>
        <Switch>
          <Match when={source() === "repository"}>
            <label class="flex flex-col gap-1">
              <span class="flex items-baseline gap-2">
                <span>Version</span>
                <Show when={selected()}>{(e) => <span class="text-xs text-muted" data-testid="version-from">{`from ${e().name}`}</span>}</Show>
              </span>
              <select class={field} aria-label="Version" disabled={loading()} onChange={(e) => setPicked(Number(e.currentTarget.value))}>
                <Show when={!loading()} fallback={<option value="">Loading...</option>}>
                  {/* Each option says whether it is chosen: the options come after the select's value would be set. */}
                  <option value="" disabled selected={selectedIndex() === undefined}>
                    Select a version
                  </option>
                  <For each={groups()}>
                    {(g) => (
                      <optgroup label={g.name}>
                        <For each={g.items}>{(item) => (
                          <option value={item.index} selected={item.index === selectedIndex()}>
                            {item.label}
                          </option>
                        )}</For>
                      </optgroup>
                    )}
                  </For>
                </Show>
              </select>
            </label>
            <p class="text-xs text-muted" data-testid="versions-note">
              <Switch>
                <Match when={loading()}>{""}</Match>
                <Match when={versions.error}>{failedListingText(props.chartName, messageOf(listingError()))}</Match>
                <Match when={entries().length === 0}>{emptyListingText(props.chartName)}</Match>
                <Match when={true}>{newerVersionsText(entries(), props.chartVersion)}</Match>
              </Switch>
            </p>
          </Match>
          <Match when={source() === "manual"}>
            <Show when={!loading() && (versions.error || entries().length === 0)}>
              <p class="text-xs text-muted" data-testid="versions-note">
                {versions.error ? failedListingText(props.chartName, messageOf(listingError())) : emptyListingText(props.chartName)}
              </p>
            </Show>
            <label class="flex flex-col gap-1">
              <span>Chart</span>
              <input class={field} aria-label="Chart" placeholder={`oci://registry.example.com/charts/${props.chartName}`} value={chart()} onInput={(e) => setChart(e.currentTarget.value)} />
              <span class="text-xs text-muted">Anything helm upgrade accepts: an OCI reference (oci://…), repo/chart, a URL or a local path.</span>
            </label>
            <label class="flex flex-col gap-1">
              <span>Version</span>
              <input class={field} aria-label="Chart version" value={version()} onInput={(e) => setVersion(e.currentTarget.value)} />
            </label>
          </Match>
        </Switch>
        <div class="flex flex-col gap-1">
          <span>Values</span>
          <div class="h-64 overflow-hidden rounded border border-line">
            <Suspense>
              <CodeEditor value={values()} onChange={setValues} lineNumbers testId="upgrade-values" />
            </Suspense>
          </div>
        </div>
        <label class="flex items-center gap-2">
          <input type="checkbox" checked={force()} onChange={(e) => setForce(e.currentTarget.checked)} />
          <span class="font-mono">--force-conflicts</span>
          <span class="text-xs text-muted">if set server-side apply will force changes against conflicts</span>
        </label>
      </div>
    </ReleaseModal>
  );
}
