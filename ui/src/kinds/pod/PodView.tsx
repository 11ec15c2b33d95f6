import { IconArrowsLeftRight } from "@tabler/icons-solidjs";
import { createMemo, For, Show } from "solid-js";
import { DeleteButton } from "../../actions/PageButtons";
import { Button } from "../../components/Button";
import { ActionBar } from "../../detail/ActionBar";
import { objectRefOf, YamlTabContent } from "../../detail/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { tabNames } from "../../detail/tabList";
import type { TabViewProps } from "../../tabs/views";
import { LogsTab } from "../../logs/LogsView";
import { openPortForward } from "../../portforward/portForwardDialog";
import { useResourceObject } from "../../watch";
import { findContainer, podTabs } from "./containers";
import { ContainerTab } from "./ContainerTab";
import { PodOverview } from "./PodOverview";
import "./row";

const FIXED_TABS = new Set(["Overview", "Logs", "YAML", "Events"]);

// The page of one pod: its overview, one tab per container, logs, YAML and events.
export default function PodView(props: TabViewProps) {
  const ref = createMemo(() => objectRefOf({ ...props.params, apiVersion: "v1", kind: "Pod" }), undefined, {
    equals: (a, b) => JSON.stringify(a) === JSON.stringify(b),
  });
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const tabs = createMemo(() => podTabs(object.resource), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
  const containerTabs = createMemo(() => tabNames(tabs()).filter((n) => !FIXED_TABS.has(n)));
  const logRows = () => [{ context: ref().context, namespace: ref().namespace ?? "", name: ref().name }];
  return (
    <DetailFrame
      view={props}
      objectRef={ref()}
      loading={object.loading}
      resource={object.resource}
      status={object.status}
      refreshMetrics={object.refreshMetrics}
      restart={() => object.restart()}
    >
      <ActionBar tabId={props.tabId}>
        <Button class="flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-base-300" onClick={() => openPortForward(ref())}>
          <IconArrowsLeftRight size={14} /> Port Forward
        </Button>
        <DeleteButton object={ref()} />
      </ActionBar>
      <DetailTabs tabs={tabs()}>
        <DetailTabs.Content name="Overview">
          <Show when={object.resource}>{(pod) => <PodOverview pod={pod()} objectRef={ref()} />}</Show>
        </DetailTabs.Content>
        <For each={containerTabs()}>
          {(name) => (
            <DetailTabs.Content name={name}>
              <Show when={object.resource && findContainer(object.resource, name)}>
                {(c) => <ContainerTab pod={object.resource!} objectRef={ref()} container={c()} />}
              </Show>
            </DetailTabs.Content>
          )}
        </For>
        <DetailTabs.Content name="Logs">
          <LogsTab tabId={props.tabId} objectRef={ref()} rows={logRows} />
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
