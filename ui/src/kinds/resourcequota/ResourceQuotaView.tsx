import { For, Show } from "solid-js";
import type { TabViewProps } from "../../tabs/views";
import { StatusCell } from "../../components/StatusCell";
import type { WatchedObject } from "../../watch/types";
import { KindPage } from "../../kindkit/KindPage";
import { obj } from "../../kindkit/json";
import { resourceQuotaStatusColors } from "./row";
import { quotaStatus, quotaUsage, type QuotaType, type QuotaUsage } from "./usage";

const GROUPS: [QuotaType, string][] = [
  ["cpu", "CPU"],
  ["memory", "Memory"],
  ["storage", "Storage"],
  ["objects", "Objects"],
];

const barColor = (percent: number) => (percent >= 90 ? "bg-status-error" : percent >= 80 ? "bg-status-warning" : "bg-accent");

export function UsageLine(props: { usage: QuotaUsage }) {
  const u = () => props.usage;
  return (
    <div class="flex flex-col gap-0.5 text-sm" data-testid="quota-usage" data-key={u().key}>
      <div class="flex items-baseline justify-between gap-2">
        <span class="truncate">{u().key}</span>
        <span class="whitespace-nowrap text-xs">
          {`${u().used} / ${u().hard}`} <span class="text-muted">{`${Math.round(u().percent)}%`}</span>
        </span>
      </div>
      <div class="h-1.5 overflow-hidden rounded bg-base-300">
        <div class={`h-full ${barColor(u().percent)}`} style={{ width: `${Math.min(100, u().percent)}%` }} />
      </div>
    </div>
  );
}

function Overview(props: { object: WatchedObject }) {
  const usage = () => quotaUsage(obj(props.object.status));
  return (
    <>
      <div class="flex items-center gap-2 text-sm">
        <span class="text-muted">Status</span>
        <StatusCell status={quotaStatus(usage())} colors={resourceQuotaStatusColors} />
      </div>
      <div class="grid grid-cols-[repeat(auto-fill,minmax(18rem,1fr))] gap-3">
        <For each={GROUPS}>
          {([type, title]) => (
            <Show when={usage().some((u) => u.type === type)}>
              <section class="flex flex-col gap-2 rounded border border-line p-3" data-testid="quota-card" data-group={title}>
                <h3 class="text-sm font-semibold text-strong">{title}</h3>
                <For each={usage().filter((u) => u.type === type)}>{(u) => <UsageLine usage={u} />}</For>
              </section>
            </Show>
          )}
        </For>
      </div>
    </>
  );
}

export default function ResourceQuotaView(props: TabViewProps) {
  return <KindPage view={props} apiVersion="v1" kind="ResourceQuota" overview={(object) => <Overview object={object()} />} />;
}
