import { createMemo, For } from "solid-js";
import type { TabViewProps } from "../tabs/views";
import { identityConverter, registerFallbackConverter } from "../watch/converters";
import { useResourceObject } from "../watch/useResourceObject";
import { DeleteButton } from "../actions/PageButtons";
import { ActionBar } from "./ActionBar";
import { DetailFrame } from "./DetailFrame";
import { DetailTabs } from "./DetailTabs";
import { MetadataPanel } from "./MetadataPanel";
import { YamlBlock } from "./YamlBlock";
import { objectRefOf, YamlTabContent } from "./pageParts";
import { overviewBlocks } from "./overviewBlocks";

const BLOCK_MAX_REM = 50;

// The page of any object that has no page of its own.
export default function CustomResourceView(props: TabViewProps) {
  const ref = createMemo(() => objectRefOf(props.params), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
  // Rows of a kind whose module has not registered its converter carry the base fields.
  const known = createMemo(() => {
    const r = ref();
    registerFallbackConverter(r.apiVersion, r.kind, identityConverter);
    return r;
  });
  const object = useResourceObject(known, { isSleeping: props.isSleeping });
  const blocks = createMemo(() => (object.resource ? overviewBlocks(object.resource) : []));
  return (
    <DetailFrame
      view={props}
      objectRef={ref()}
      loading={object.loading}
      resource={object.resource}
      status={object.status}
      restart={() => object.restart()}
    >
      <ActionBar tabId={props.tabId}>
        <DeleteButton object={ref()} />
      </ActionBar>
      <DetailTabs tabs={["Overview", "YAML", "Events"]}>
        <DetailTabs.Content name="Overview">
          <div class="flex flex-col gap-4 p-3" data-testid="overview">
            <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
            <div class={`grid gap-4 ${blocks().length >= 2 ? "xl:grid-cols-2" : ""}`}>
              <For each={blocks()}>{(b) => <YamlBlock title={b.title} value={b.value} autoHeight maxHeight={BLOCK_MAX_REM} />}</For>
            </div>
          </div>
        </DetailTabs.Content>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
