import { IconBox, IconBug, IconHourglass } from "@tabler/icons-solidjs";
import { For, Show } from "solid-js";
import { useSelectTab } from "../../detail/DetailTabs";
import { Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { ContainerShellButtons } from "../../terminals/ShellButtons";
import type { ObjectRef, WatchedObject } from "../../watch";
import { imageOf, podContainers, type ContainerType, type PodContainer } from "./containers";
import { ContainerStatus, LastRestart, Restarts, RestartReason } from "./ContainerStatus";
import { allocationOf, containerUsage, UsageBox } from "./Usage";

const ICONS = { container: IconBox, init: IconHourglass, ephemeral: IconBug } as const;
const GROUPS: [ContainerType, string][] = [
  ["container", "Containers"],
  ["init", "Init Containers"],
  ["ephemeral", "Ephemeral Containers"],
];

function Card(props: { pod: WatchedObject; objectRef: ObjectRef; container: PodContainer }) {
  const select = useSelectTab();
  const Icon = ICONS[props.container.type];
  return (
    <div class="flex flex-col gap-3 rounded border border-line p-3" data-testid="container-card" data-container={props.container.name}>
      <button
        class="flex min-w-0 items-center gap-2 text-left"
        disabled={!props.container.hasTab}
        onClick={() => select(props.container.name)}
        data-testid="container-card-header"
      >
        <Icon size={18} />
        <span class="font-semibold text-strong">{props.container.name}</span>
        <span class="truncate font-mono text-xs text-muted">{imageOf(props.container)}</span>
      </button>
      <FieldGrid columns={4}>
        <Field name="Status" span={2}>
          <ContainerStatus container={props.container} />
        </Field>
        <div class="col-span-2 flex justify-end">
          <ContainerShellButtons pod={props.objectRef} container={props.container.name} />
        </div>
        <Field name="Restart Reason">
          <RestartReason container={props.container} />
        </Field>
        <Field name="Last Restart">
          <LastRestart container={props.container} />
        </Field>
        <Field name="Restarts">
          <Restarts container={props.container} />
        </Field>
      </FieldGrid>
      <div class="grid grid-cols-2 gap-2">
        <UsageBox title="CPU Usage" resource="cpu" usage={containerUsage(props.pod, props.container.name, "cpu")} allocation={allocationOf(props.container, "cpu")} />
        <UsageBox
          title="Memory Usage"
          resource="memory"
          usage={containerUsage(props.pod, props.container.name, "memory")}
          allocation={allocationOf(props.container, "memory")}
        />
      </div>
    </div>
  );
}

// The pod's containers in three groups, each shown only when it has any.
export function ContainerCards(props: { pod: WatchedObject; objectRef: ObjectRef }) {
  return (
    <For each={GROUPS}>
      {([type, title]) => (
        <Show when={podContainers(props.pod, type).length > 0}>
          <div class="flex flex-col gap-2" data-testid="container-group" data-group={title}>
            <FieldGrid columns={2}>
              <SubTitle name={title} />
            </FieldGrid>
            <div class="grid gap-3 xl:grid-cols-2">
              <For each={podContainers(props.pod, type)}>{(c) => <Card pod={props.pod} objectRef={props.objectRef} container={c} />}</For>
            </div>
          </div>
        </Show>
      )}
    </For>
  );
}
