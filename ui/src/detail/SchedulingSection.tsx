import { createMemo, For, Show } from "solid-js";
import { Field, FieldGrid, SubTitle } from "./FieldGrid";
import { hasScheduling, isEmptySelector, schedulingOf, type NodeTerm, type PodAffinityTerm, type SelectorView } from "./scheduling";

function Chips(props: { pairs: [string, string][] }) {
  return (
    <div class="flex flex-wrap gap-1">
      <For each={props.pairs}>
        {([k, v]) => (
          <span class="rounded bg-base-200 px-1.5 py-0.5 font-mono text-xs" data-testid="chip">
            {k}={v}
          </span>
        )}
      </For>
    </div>
  );
}

const Lines = (props: { lines: string[] }) => (
  <div class="flex flex-col font-mono text-xs">
    <For each={props.lines}>{(l) => <span data-testid="scheduling-line">{l}</span>}</For>
  </div>
);

function Selector(props: { name: string; view: SelectorView; emptyText?: string }) {
  return (
    <div class="flex flex-col gap-0.5">
      <span class="text-xs text-muted">{props.name}</span>
      <Show when={!isEmptySelector(props.view)} fallback={<span class="text-xs">{props.emptyText ?? "-"}</span>}>
        <Chips pairs={props.view.labels} />
        <Lines lines={props.view.expressions} />
      </Show>
    </div>
  );
}

function NodeTerms(props: { terms: NodeTerm[] }) {
  return (
    <div class="flex flex-col gap-1">
      <For each={props.terms}>
        {(t) => (
          <div class="flex flex-col">
            <Show when={t.weight !== undefined}>
              <span class="text-xs text-muted">Weight: {t.weight}</span>
            </Show>
            <Lines lines={t.expressions} />
          </div>
        )}
      </For>
    </div>
  );
}

function PodTerms(props: { terms: PodAffinityTerm[] }) {
  return (
    <div class="flex flex-col gap-2">
      <For each={props.terms}>
        {(t) => (
          <div class="flex flex-col gap-1 rounded border border-line p-2" data-testid="pod-affinity-term">
            <Show when={t.weight !== undefined}>
              <span class="text-xs text-muted">Weight: {t.weight}</span>
            </Show>
            <span class="font-mono text-xs">topologyKey: {t.topologyKey}</span>
            <Show when={t.labelSelector}>{(s) => <Selector name="Label Selector" view={s()} />}</Show>
            <Show when={t.namespaceSelector}>{(s) => <Selector name="Namespace Selector" view={s()} emptyText="All namespaces" />}</Show>
            <Show when={t.namespaces.length > 0}>
              <span class="font-mono text-xs">namespaces: {t.namespaces.join(", ")}</span>
            </Show>
          </div>
        )}
      </For>
    </div>
  );
}

// Where the pods of a spec may run: shown for pods and for the pod templates of workloads.
export function SchedulingSection(props: { podSpec: unknown }) {
  const s = createMemo(() => schedulingOf(props.podSpec));
  const affinities = () =>
    [
      ["Pod Affinity (Required)", s().podAffinityRequired],
      ["Pod Affinity (Preferred)", s().podAffinityPreferred],
      ["Pod Anti-Affinity (Required)", s().podAntiAffinityRequired],
      ["Pod Anti-Affinity (Preferred)", s().podAntiAffinityPreferred],
    ] as const;
  return (
    <Show when={hasScheduling(s())}>
      <div data-testid="scheduling">
        <FieldGrid columns={2}>
          <SubTitle name="Scheduling" />
          <Show when={s().nodeSelector.length > 0}>
            <Field name="Node Selector" span={2}>
              <Chips pairs={s().nodeSelector} />
            </Field>
          </Show>
          <Show when={s().nodeRequired.length > 0 || s().nodePreferred.length > 0}>
            <Field name="Node Affinity" span={2}>
              <div class="grid grid-cols-2 gap-4">
                <Show when={s().nodeRequired.length > 0}>
                  <div>
                    <div class="text-xs text-muted">Required</div>
                    <NodeTerms terms={s().nodeRequired} />
                  </div>
                </Show>
                <Show when={s().nodePreferred.length > 0}>
                  <div>
                    <div class="text-xs text-muted">Preferred</div>
                    <NodeTerms terms={s().nodePreferred} />
                  </div>
                </Show>
              </div>
            </Field>
          </Show>
          <For each={affinities()}>
            {([name, terms]) => (
              <Show when={terms.length > 0}>
                <Field name={name}>
                  <PodTerms terms={terms} />
                </Field>
              </Show>
            )}
          </For>
          <Show when={s().topologySpread.length > 0}>
            <Field name="Topology Spread Constraints" span={2}>
              <div class="flex flex-col gap-2">
                <For each={s().topologySpread}>
                  {(c) => (
                    <div class="flex flex-col gap-0.5 rounded border border-line p-2 font-mono text-xs" data-testid="spread-constraint">
                      <span class="font-semibold">{c.topologyKey}</span>
                      <span>maxSkew: {c.maxSkew}</span>
                      <span>whenUnsatisfiable: {c.whenUnsatisfiable}</span>
                      <Show when={c.minDomains}>{(v) => <span>min domains: {v()}</span>}</Show>
                      <Show when={c.nodeAffinityPolicy}>{(v) => <span>node affinity policy: {v()}</span>}</Show>
                      <Show when={c.nodeTaintsPolicy}>{(v) => <span>node taints policy: {v()}</span>}</Show>
                      <Show when={c.selector}>{(v) => <Selector name="Selector Labels" view={v()} />}</Show>
                    </div>
                  )}
                </For>
              </div>
            </Field>
          </Show>
          <Show when={s().tolerations.length > 0}>
            <Field name="Tolerations" span={2}>
              <Lines lines={s().tolerations} />
            </Field>
          </Show>
        </FieldGrid>
      </div>
    </Show>
  );
}
