import { createSignal, For, Show } from "solid-js";
import { errorText, notify, patchObject } from "../../command";
import { Quantity, parseQuantity, type Resource } from "../../metrics";
import { UsageBar } from "../../metrics/UsageBar";
import { resourceCache, type Row, type WatchedObject } from "../../watch";
import { imagePatch, joinImage, splitImage, type ContainerType } from "./image";
import { list, obj, text } from "../../kindkit/workloadFields";

interface TemplateContainer {
  type: ContainerType;
  index: number;
  name: string;
  image: string;
  resources: { requests?: Record<string, unknown>; limits?: Record<string, unknown> };
}

const GROUPS: ContainerType[] = ["initContainer", "container", "ephemeralContainer"];

function templateContainers(podSpec: unknown): TemplateContainer[] {
  const spec = obj(podSpec);
  return GROUPS.flatMap((type) =>
    list(spec[`${type}s`]).map((c, index) => {
      const o = obj(c);
      return { type, index, name: text(o.name), image: text(o.image), resources: obj(o.resources) as TemplateContainer["resources"] };
    }),
  );
}

async function saveImage(object: WatchedObject, templatePath: string, c: TemplateContainer, image: string) {
  try {
    const ref = { context: object.headers?.context ?? "", apiVersion: object.apiVersion ?? "", kind: object.kind ?? "", namespace: object.metadata?.namespace ?? "", name: object.metadata?.name ?? "" };
    await patchObject(ref, imagePatch(templatePath, c.type, c.index, c.name, image), "json");
    return true;
  } catch (e) {
    notify.error("Unexpected Error", errorText(e));
    return false;
  }
}

function ImageEditor(props: { object: WatchedObject; templatePath: string; container: TemplateContainer }) {
  const parts = () => splitImage(props.container.image);
  const [editing, setEditing] = createSignal(false);
  const [name, setName] = createSignal("");
  const [version, setVersion] = createSignal("");
  const [saving, setSaving] = createSignal(false);
  const start = () => {
    setName(parts().name);
    setVersion(parts().version);
    setEditing(true);
  };
  const save = async () => {
    if (saving()) return;
    const image = joinImage(name(), version());
    if (image === props.container.image) return setEditing(false);
    setSaving(true);
    if (await saveImage(props.object, props.templatePath, props.container, image)) setEditing(false);
    setSaving(false);
  };
  const keys = (e: KeyboardEvent) => {
    if (e.key === "Enter") void save();
    else if (e.key === "Escape") setEditing(false);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <Show
      when={editing()}
      fallback={
        <div class="flex min-w-0 items-baseline gap-1 text-sm" data-testid="image">
          <button class="truncate hover:underline" title="Click to Edit" data-testid="image-name" onClick={start}>{parts().name}</button>
          <Show when={parts().version}>
            <button class="truncate rounded bg-base-300 px-1.5 text-xs hover:underline" title="Click to Edit" data-testid="image-version" onClick={start}>{parts().version}</button>
          </Show>
        </div>
      }
    >
      <div class="flex items-center gap-1 text-sm" data-testid="image-editor">
        <input class="min-w-0 flex-1 rounded bg-base-300 px-1.5 py-0.5" aria-label="Image name" value={name()} onInput={(e) => setName(e.currentTarget.value)} onKeyDown={keys} />
        <input class="w-40 rounded bg-base-300 px-1.5 py-0.5" aria-label="Image version" value={version()} onInput={(e) => setVersion(e.currentTarget.value)} onKeyDown={keys} ref={(el) => queueMicrotask(() => el.focus())} />
        <button class="rounded bg-accent px-2 py-0.5 text-xs text-white" disabled={saving()} onClick={() => void save()}>Save</button>
        <button class="rounded px-2 py-0.5 text-xs hover:bg-base-300" onClick={() => setEditing(false)}>Cancel</button>
      </div>
    </Show>
  );
}

const RESOURCES: Resource[] = ["cpu", "memory"];

// The container's usage summed over the controller's pods, from their cached metrics.
function containerUsage(pods: Row[], container: string, resource: Resource): number | undefined {
  let total: number | undefined;
  for (const p of pods) {
    // The row's totals change with each refresh: reading them redraws the card.
    if (p.cpuUsage === undefined && p.memoryUsage === undefined) continue;
    const m = resourceCache().get({ context: p.context, apiVersion: "v1", kind: "Pod", namespace: p.namespace, name: p.name })?.headers?.metrics?.[container];
    const v = resource === "cpu" ? m?.cpuUsage : m?.memoryUsage;
    if (v !== undefined) total = (total ?? 0) + v;
  }
  return total;
}

// A container quantity of the template times the number of pods; undefined when it sets none or it does not read.
function total(resource: Resource, value: unknown, pods: number): number | undefined {
  const amount = typeof value === "string" || typeof value === "number" ? parseQuantity(resource, value) : undefined;
  return amount === undefined ? undefined : amount * pods;
}

function Amount(props: { resource: Resource; amount: number | undefined }) {
  return (
    <Show when={props.amount !== undefined} fallback={<span>-</span>}>
      <Quantity resource={props.resource} amount={props.amount!} />
    </Show>
  );
}

function Allocation(props: { container: TemplateContainer; pods: Row[] }) {
  return (
    <div class="grid grid-cols-2 gap-3 text-xs">
      <For each={RESOURCES}>
        {(resource) => {
          const requests = () => total(resource, props.container.resources.requests?.[resource], props.pods.length);
          const limit = () => total(resource, props.container.resources.limits?.[resource], props.pods.length);
          return (
            <div class="flex flex-col gap-0.5" data-testid={`container-${resource}`}>
              <span class="text-muted">{resource === "cpu" ? "CPU" : "Memory"}</span>
              <Show when={containerUsage(props.pods, props.container.name, resource)}>
                {(u) => <UsageBar current={u()} requests={requests()} limit={limit()} resource={resource} label percentage />}
              </Show>
              <span>
                Requests: <Amount resource={resource} amount={requests()} />
              </span>
              <span>
                Limits: <Amount resource={resource} amount={limit()} />
              </span>
            </div>
          );
        }}
      </For>
    </div>
  );
}

const TYPE_LABEL: Record<ContainerType, string> = { initContainer: "Init Container", container: "Container", ephemeralContainer: "Ephemeral Container" };

// One card per container of a controller's pod template, its image edited in place.
export function TemplatePanel(props: { object: WatchedObject; templatePath: string; podSpec: unknown; pods: Row[] }) {
  return (
    <section class="flex flex-col gap-2" data-testid="template-panel">
      <div class="border-b border-line pb-1 text-sm font-semibold text-strong">Containers</div>
      <div class="grid gap-3 xl:grid-cols-2">
        <For each={templateContainers(props.podSpec)}>
          {(c) => (
            <div class="flex flex-col gap-2 rounded border border-line p-3" data-testid="container-card" data-container={c.name}>
              <div class="flex items-baseline gap-2">
                <span class="font-semibold text-strong">{c.name}</span>
                <span class="text-xs text-muted">{TYPE_LABEL[c.type]}</span>
              </div>
              <ImageEditor object={props.object} templatePath={props.templatePath} container={c} />
              <Allocation container={c} pods={props.pods} />
            </div>
          )}
        </For>
      </div>
    </section>
  );
}
