import { IconCpu, IconDatabase } from "@tabler/icons-solidjs";
import { createMemo, createSignal, For, Show } from "solid-js";
import { STATUS_TEXT } from "../../components/statusColor";
import { ObjectLink } from "../../detail/ObjectLink";
import type { Resource } from "../../metrics/quantity";
import { AgeCell } from "../../table/AgeCell";
import type { AppliedCap } from "./caps";
import { morePodsText, shownPodCount, type ContainerColumns, type PodCell, type RecommendationModel } from "./model";
import { modeLine, podNote, podsLine } from "./summary";
import { Tip } from "./Tip";

const CELL = "px-2 py-1 text-left align-top";

function capTip(recommended: string, cap: AppliedCap): string {
  const rule = cap.bound === "min" ? "requires requests and limits of at least" : "allows limits of at most";
  return `VPA recommends ${recommended}, but the LimitRange ${cap.name} ${rule} ${cap.value}, so VPA sets this instead, keeping the limit to request ratio.`;
}

const JUDGED = {
  below: { sign: "↓", tip: "Below the lower bound." },
  above: { sign: "↑", tip: "Above the upper bound." },
} as const;

function RequestCell(props: { cell: PodCell; mode: string }) {
  const off = () => props.cell.judgement === "below" || props.cell.judgement === "above";
  return (
    <Show when={off()} fallback={<span>{props.cell.request ?? "-"}</span>}>
      <Tip
        class={`${STATUS_TEXT.warning} cursor-default`}
        tip={`${props.cell.request === undefined ? "No request, which is below the lower bound." : JUDGED[props.cell.judgement as "below" | "above"].tip} ${podNote(props.mode)}`}
      >
        <span data-testid="out-of-range">{props.cell.request === undefined ? "no request" : `${props.cell.request} ${JUDGED[props.cell.judgement as "below" | "above"].sign}`}</span>
      </Tip>
    </Show>
  );
}

function ResourceIcon(props: { resource: Resource }) {
  return (
    <Tip tip={props.resource === "cpu" ? "CPU" : "Memory"} class="inline-flex">
      {props.resource === "cpu" ? <IconCpu size={14} /> : <IconDatabase size={14} />}
    </Tip>
  );
}

function TargetCell(props: { c: ContainerColumns; resource: Resource }) {
  const cap = () => props.c.rec.caps[props.resource];
  const uncapped = () => props.c.policyCapped[props.resource];
  return (
    <span class="flex flex-wrap items-baseline gap-1">
      <span>{props.c.rec.capped.target?.[props.resource] ?? "-"}</span>
      <Show when={cap()}>
        {(applied) => (
          <Tip tip={capTip(props.c.rec.received.target?.[props.resource] ?? "-", applied())} class="rounded bg-status-info/15 px-1 text-xs text-status-info">
            LimitRange
          </Tip>
        )}
      </Show>
      <Show when={uncapped()}>
        {(u) => (
          <Tip tip={`Limited by the container policy's min/max allowed. Uncapped, VPA would recommend ${u()}.`} class="rounded bg-status-warning/15 px-1 text-xs text-status-warning">
            capped
          </Tip>
        )}
      </Show>
    </span>
  );
}

interface RecommendationsProps {
  model: RecommendationModel;
  mode: string;
  live: boolean;
  declared: (container: string, resource: Resource) => string | undefined;
  minReplicas: number | undefined;
  evictionRequirements: boolean;
  context: string;
}

export function Recommendations(props: RecommendationsProps) {
  const [showAll, setShowAll] = createSignal(false);
  const containers = () => props.model.containers;
  const shown = createMemo(() => (showAll() ? props.model.pods : props.model.pods.slice(0, shownPodCount(props.model))));
  const hidden = () => props.model.pods.length - shown().length;
  const columns = () => containers().reduce((n, c) => n + c.resources.length, 0);
  const running = () => props.model.pods.length;
  return (
    <div class="flex flex-col gap-3" data-testid="recommendations">
      <div class="flex flex-col gap-1 text-sm" data-testid="vpa-summary">
        <p>{modeLine(props.mode)}</p>
        <Show when={props.live && running() > 0 && containers().length > 0}>
          <p>
            {podsLine({ mode: props.mode, outside: props.model.outsidePods, running: running(), minReplicas: props.minReplicas, evictionRequirements: props.evictionRequirements })}
          </p>
        </Show>
      </div>
      <Show when={containers().length > 0} fallback={<p class="text-sm text-muted">No recommendation available yet.</p>}>
        <div class="overflow-auto rounded border border-line">
          <table class="w-full text-xs" data-testid="recommendation-table">
            <thead class="bg-base-100 text-muted">
              <tr>
                <th class={CELL} />
                <For each={containers()}>{(c) => <th class={`${CELL} border-l border-line`} colSpan={c.resources.length}>{c.name}</th>}</For>
              </tr>
              <tr>
                <th class={CELL} />
                <For each={containers()}>{(c) => <For each={c.resources}>{(res) => <th class={`${CELL} border-l border-line`}><ResourceIcon resource={res} /></th>}</For>}</For>
              </tr>
            </thead>
            <tbody>
              <Show when={props.live}>
                <tr class="border-t border-line" data-row="Declared">
                  <th class={CELL}><Tip tip="Requests in the workload's pod template.">Declared</Tip></th>
                  <For each={containers()}>{(c) => <For each={c.resources}>{(res) => <td class={`${CELL} border-l border-line`}>{props.declared(c.name, res) ?? "-"}</td>}</For>}</For>
                </tr>
              </Show>
              <tr class="border-t border-line" data-row="Target">
                <th class={CELL}><Tip tip="The requests VPA recommends, and sets on the pods it updates.">Target</Tip></th>
                <For each={containers()}>{(c) => <For each={c.resources}>{(res) => <td class={`${CELL} border-l border-line`}><TargetCell c={c} resource={res} /></td>}</For>}</For>
              </tr>
              <tr class="border-t border-line" data-row="Range">
                <th class={CELL}><Tip tip="The lower and upper bound. VPA leaves pods alone while their requests are within this range, and updates the ones outside it.">Range</Tip></th>
                <For each={containers()}>
                  {(c) => <For each={c.resources}>{(res) => <td class={`${CELL} border-l border-line`}>{`${c.rec.received.lowerBound?.[res] ?? "-"} – ${c.rec.received.upperBound?.[res] ?? "-"}`}</td>}</For>}
                </For>
              </tr>
              <Show when={props.live}>
                <tr class="border-t border-line bg-base-100">
                  <th class={`${CELL} font-semibold text-strong`} colSpan={columns() + 1}>Running Pods</th>
                </tr>
                <Show when={running() > 0} fallback={<tr><td class={`${CELL} text-muted`} colSpan={columns() + 1}>No running pods found for the target.</td></tr>}>
                  <For each={shown()}>
                    {(line) => (
                      <tr class="border-t border-line" data-testid="running-pod">
                        <th class={`${CELL} font-normal`}>
                          <span class="flex items-baseline gap-2">
                            <ObjectLink to={{ context: props.context, apiVersion: "v1", kind: "Pod", namespace: line.pod.namespace, name: line.pod.name }} />
                            <span class="text-muted"><AgeCell timestamp={line.pod.creationTimestamp} /></span>
                          </span>
                        </th>
                        <For each={line.cells}>{(cells) => <For each={cells}>{(cell) => <td class={`${CELL} border-l border-line`}><RequestCell cell={cell} mode={props.mode} /></td>}</For>}</For>
                      </tr>
                    )}
                  </For>
                  <Show when={hidden() > 0}>
                    <tr class="border-t border-line">
                      <td class={CELL} colSpan={columns() + 1}>
                        <button type="button" class="text-accent hover:underline" onClick={() => setShowAll(true)}>{morePodsText(hidden())}</button>
                      </td>
                    </tr>
                  </Show>
                </Show>
              </Show>
            </tbody>
          </table>
        </div>
      </Show>
    </div>
  );
}
