import { For, Show, type Component } from "solid-js";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import type { TabViewProps } from "../../tabs/views";
import { KindPage } from "../../kindkit/KindPage";
import { list, obj, text } from "../../kindkit/workloadFields";
import { ArgChips, MetricCard } from "./MetricCard";
import { argChip, leafText, providerType } from "./rollout.fns";
import { ROLLOUTS_API } from "./rollout.row";

const orDash = (v: unknown) => (v === undefined || v === null || v === "" ? "—" : leafText(v));

// The page of an analysis template, namespaced or cluster-wide: its arguments and metrics.
export const templateView =
  (kind: "AnalysisTemplate" | "ClusterAnalysisTemplate"): Component<TabViewProps> =>
  (props) => (
    <KindPage
      view={props}
      apiVersion={ROLLOUTS_API}
      kind={kind}
      deletable
      overview={(o) => {
        const spec = () => obj(o().spec);
        return (
          <FieldGrid columns={4}>
            <Show when={list(spec().args).length > 0}>
              <Field name="Args" span={4}>
                <ArgChips chips={list(spec().args).map(argChip)} />
              </Field>
            </Show>
            <SubTitle name="Metrics" />
            <div class="col-span-full grid gap-3 xl:grid-cols-2">
              <For each={list(spec().metrics).map(obj)}>
                {(m) => (
                  <MetricCard name={text(m.name) || "Unnamed metric"} metric={m} aside={<span class="text-xs text-muted">{providerType(m.provider)}</span>}>
                    <div class="mt-1 grid grid-cols-4 gap-2 text-xs">
                      <For each={[["Interval", m.interval], ["Count", m.count], ["Failure Limit", m.failureLimit], ["Inconclusive Limit", m.inconclusiveLimit]] as const}>
                        {([label, value]) => (
                          <div class="flex flex-col">
                            <span class="text-muted">{label}</span>
                            <span>{orDash(value)}</span>
                          </div>
                        )}
                      </For>
                    </div>
                  </MetricCard>
                )}
              </For>
            </div>
          </FieldGrid>
        );
      }}
    />
  );
