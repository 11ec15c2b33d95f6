import { createMemo, For, Show } from "solid-js";
import { TabLink } from "../../components/TabLink";
import { useTabs } from "../../tabs/tabsContext";
import type { TabViewProps } from "../../tabs/views";
import { DeleteButton } from "../../actions/PageButtons";
import { ActionBar } from "../../detail/ActionBar";
import { objectRefOf, YamlTabContent } from "../../detail/pageParts";
import { DetailFrame } from "../../detail/DetailFrame";
import { DetailTabs } from "../../detail/DetailTabs";
import { ConditionsBlock, Field, FieldGrid, SubTitle } from "../../detail/FieldGrid";
import { MetadataPanel } from "../../detail/MetadataPanel";
import { pathWithTab } from "../../detail/tabList";
import type { Condition } from "../../detail/conditions";
import { useResourceObject } from "../../watch/useResourceObject";
import { storageApiVersion, type CrdSpec, type CrdVersion } from "./row";
import { versionProperties } from "./schema";
import { SchemaTree } from "./SchemaTree";

const yesNo = (v: unknown) => (v === true ? "Yes" : "No");

function VersionCard(props: { version: CrdVersion; select: () => void }) {
  const description = () => {
    const d = (props.version.schema?.openAPIV3Schema as { description?: unknown } | undefined)?.description;
    return typeof d === "string" ? d : undefined;
  };
  return (
    <div class="flex min-w-0 flex-col gap-2 rounded border border-line p-3" data-testid="version-card" data-version={props.version.name}>
      <button type="button" class="flex min-w-0 flex-col items-start text-left" onClick={() => props.select()}>
        <span class="text-sm font-semibold text-accent hover:underline">{props.version.name}</span>
        <Show when={description()}>
          <span class="whitespace-pre-wrap text-xs text-muted">{description()}</span>
        </Show>
      </button>
      <FieldGrid columns={3}>
        <Field name="Served">{yesNo(props.version.served)}</Field>
        <Field name="Storage">{yesNo(props.version.storage)}</Field>
        <Field name="Deprecated">
          <span class={props.version.deprecated ? "text-status-warning" : ""}>{yesNo(props.version.deprecated)}</span>
        </Field>
        <Show when={props.version.deprecationWarning}>
          <Field name="Deprecation Warning" span={3}>
            <span class="text-status-warning">{props.version.deprecationWarning}</span>
          </Field>
        </Show>
      </FieldGrid>
    </div>
  );
}

// A definition's page: its names, conditions and versions, and a tab per
// version with that version's schema as a tree.
export default function CustomResourceDefinitionView(props: TabViewProps) {
  const tabs = useTabs();
  const ref = createMemo(() => objectRefOf({ ...props.params, apiVersion: "apiextensions.k8s.io/v1", kind: "CustomResourceDefinition" }), undefined, {
    equals: (a, b) => JSON.stringify(a) === JSON.stringify(b),
  });
  const object = useResourceObject(ref, { isSleeping: props.isSleeping });
  const spec = () => (object.resource?.spec ?? {}) as CrdSpec;
  const versions = createMemo(() => (Array.isArray(spec().versions) ? spec().versions!.filter((v) => typeof v?.name === "string") : []));
  const versionNames = createMemo(() => versions().map((v) => v.name!), undefined, { equals: (a, b) => a.join("\u0000") === b.join("\u0000") });
  const conditions = () => (object.resource?.status as { conditions?: Condition[] } | undefined)?.conditions;
  const kindPath = () => {
    const apiVersion = storageApiVersion(spec());
    return apiVersion && spec().names?.kind ? `/${apiVersion}/${spec().names!.kind}` : undefined;
  };
  const select = (name: string) => {
    const path = tabs.tabs().find((t) => t.id === props.tabId)?.path;
    if (path !== undefined) tabs.navigateTo(pathWithTab(path, name), { replace: true });
  };

  return (
    <DetailFrame view={props} objectRef={ref()} loading={object.loading} resource={object.resource} status={object.status} restart={() => object.restart()}>
      <ActionBar tabId={props.tabId}>
        <DeleteButton object={ref()} />
      </ActionBar>
      <DetailTabs tabs={["Overview", ...versionNames(), "YAML", "Events"]}>
        <DetailTabs.Content name="Overview">
          <div class="flex flex-col gap-4 p-3" data-testid="overview">
            <MetadataPanel objectRef={ref()} metadata={object.resource?.metadata} />
            <FieldGrid columns={4}>
              <Field name="Group">{spec().group}</Field>
              <Field name="Kind">
                <Show when={kindPath()} fallback={<span data-testid="crd-kind">{spec().names?.kind}</span>}>
                  {(path) => (
                    <TabLink path={path()} class="text-accent hover:underline">
                      <span data-testid="crd-kind">{spec().names?.kind}</span>
                    </TabLink>
                  )}
                </Show>
              </Field>
              <Field name="Short Names">{spec().names?.shortNames?.length ? spec().names!.shortNames!.join(", ") : "-"}</Field>
              <Field name="Conditions" span={4}>
                <ConditionsBlock kind="CustomResourceDefinition" conditions={conditions()} />
              </Field>
              <SubTitle name="Versions" />
              <div class="col-span-full grid gap-3 md:grid-cols-2 xl:grid-cols-3">
                <For each={versions()}>{(v) => <VersionCard version={v} select={() => select(v.name!)} />}</For>
              </div>
            </FieldGrid>
          </div>
        </DetailTabs.Content>
        <For each={versions()}>
          {(v) => (
            <DetailTabs.Content name={v.name!}>
              <div class="h-full overflow-auto p-3" data-testid="schema-tree">
                <SchemaTree properties={versionProperties(v.schema?.openAPIV3Schema)} />
              </div>
            </DetailTabs.Content>
          )}
        </For>
        <YamlTabContent object={object.resource} />
      </DetailTabs>
    </DetailFrame>
  );
}
