import { IconFile, IconFolder, IconTag, IconVariable } from "@tabler/icons-solidjs";
import { createResource, createSignal, For, Match, Show, Switch } from "solid-js";
import { Dynamic } from "solid-js/web";
import { ExternalLink } from "../components/ExternalLink";
import { errorText } from "../command/errors";
import { getLocation, listAllLocations, openFileDialog, resolveDirectory } from "../command";
import { PRODUCT_NAME } from "../product";
import { IconOf } from "./ContextIcon";
import { useContexts } from "./ContextsProvider";
import { countText } from "../components/plural";
import { contextCount, customLocations, fileErrors, locationError, sourceOf, type ConfigLocation } from "./locations";
import { usePreferences } from "../preferences/PreferencesProvider";

const CONTEXT_EXTENSION_GUIDE = "https://tessaryn.dev/docs/context-extension";

const SOURCE_ICONS = { file: IconFile, folder: IconFolder, variable: IconVariable } as const;

const button = "rounded-md border border-soft/20 px-3 py-1 text-sm hover:bg-soft/10";

function Section(props: { title: string; children: import("solid-js").JSX.Element }) {
  return (
    <section class="flex flex-col gap-2">
      <h3 class="text-sm font-semibold text-strong">{props.title}</h3>
      {props.children}
    </section>
  );
}

function LocationRow(props: { loc: ConfigLocation; onRemove: () => void }) {
  const source = () => sourceOf(props.loc);
  return (
    <div class="flex items-center gap-3 px-3 py-2" data-location={source().text}>
      <Dynamic component={SOURCE_ICONS[source().kind]} size={18} class="shrink-0 opacity-70" />
      <div class="min-w-0 flex-1">
        <div class="truncate font-mono text-xs text-strong">{source().text}</div>
        <div class="text-xs opacity-70">
          {countText(props.loc.files.length, "file")}
          {" · "}
          <Show when={locationError(props.loc)} fallback={countText(contextCount(props.loc), "context")}>
            {(err) => <span class="text-amber-500">{err()}</span>}
          </Show>
        </div>
        <For each={fileErrors(props.loc)}>
          {(err) => <div class="break-all text-xs text-amber-500" data-testid="location-file-error">{err}</div>}
        </For>
      </div>
      <Show when={!props.loc.is_default}>
        <button class={button} onClick={() => props.onRemove()}>
          Remove
        </button>
      </Show>
    </div>
  );
}

function EnterPath(props: { onAdd: (path: string) => void; onCancel: () => void }) {
  const [text, setText] = createSignal("");
  const add = () => {
    const path = text().trim();
    if (path !== "") props.onAdd(path);
  };
  return (
    <div class="flex flex-col gap-1" data-testid="enter-path">
      <div class="flex items-center gap-2">
        <label class="text-sm" for="kubeconfig-path">Path:</label>
        <input
          id="kubeconfig-path"
          class="min-w-0 flex-1 rounded-md border border-soft/20 bg-base-100 px-2 py-1 font-mono text-xs outline-none focus:border-accent"
          value={text()}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => e.key === "Enter" && add()}
          ref={(el) => queueMicrotask(() => el.focus())}
        />
        <button class={button} onClick={add}>Add</button>
        <button class={button} onClick={() => props.onCancel()}>Cancel</button>
      </div>
      <p class="text-xs opacity-60">Enter full path to the kubeconfig file, or a directory containing kubeconfig files.</p>
    </div>
  );
}

function ExtensionExample() {
  const item = "flex items-center gap-2 rounded-md border border-soft/15 bg-base-100 px-2 py-1.5";
  return (
    <div class="flex items-center gap-3" data-testid="extension-example">
      <div class="flex flex-col gap-1">
        <For each={[["us-production", "eks-us-east"], ["eu-production", "eks-eu-west"]]}>
          {([name, cluster]) => (
            <div class={item}>
              <IconOf icon={{ kind: "kubernetes" }} size={20} />
              <div>
                <div class="text-xs text-strong">{name}</div>
                <div class="text-[10px] opacity-60">{cluster}</div>
              </div>
            </div>
          )}
        </For>
      </div>
      <span class="text-lg opacity-50">→</span>
      <div class={item}>
        <IconOf icon={{ kind: "kubernetes" }} size={20} />
        <div>
          <div class="flex items-center gap-1 text-xs text-strong"><IconTag size={12} />Production</div>
          <div class="text-[10px] opacity-60">2 contexts</div>
        </div>
      </div>
    </div>
  );
}

// The Kubeconfig tab of the settings dialog: where the kubeconfig files are.
export function KubeconfigSettings() {
  const { refetchAllContexts } = useContexts();
  const store = usePreferences();
  const [locations, { refetch }] = createResource(() => listAllLocations());
  const [entering, setEntering] = createSignal(false);

  const save = async (change: Parameters<typeof customLocations>[1]) => {
    await store.setPreferences({ kubeconfigs: customLocations(locations() ?? [], change) });
    await refetch();
    await refetchAllContexts();
  };
  const addPaths = async (paths: string[]) => {
    const added: ConfigLocation[] = [];
    for (const path of paths) added.push(await getLocation({ path }));
    if (added.length > 0) await save({ added });
  };
  const kubeDir = () => resolveDirectory({ directory: "home", path: ".kube" });
  const pick = async (directory: boolean) => {
    const answer = await openFileDialog({
      options: { multiple: !directory, directory, defaultPath: await kubeDir() },
    });
    if (answer !== null) await addPaths(Array.isArray(answer) ? answer : [answer]);
  };
  const setMerge = async (merge: boolean) => {
    await store.setPreferences({ merge_kubeconfigs: merge });
    await refetchAllContexts();
  };

  return (
    <div class="flex flex-col gap-6 text-sm" data-testid="kubeconfig-settings">
      <Section title="Kubeconfig Sources">
        <p class="opacity-70">{PRODUCT_NAME} needs to know where your Kubeconfig files are located.</p>
        <p class="opacity-70">By default {PRODUCT_NAME} uses the same location as kubectl.</p>
        <div class="rounded-md border border-soft/15 bg-base-100/40" data-testid="locations">
          <Switch>
            <Match when={locations.error !== undefined}>
              <p class="p-3 text-red-500">{errorText(locations.error)}</p>
            </Match>
            <Match when={locations.state !== "ready" && locations.state !== "refreshing"}>
              <div class="flex justify-center p-4">
                <div class="h-5 w-5 animate-spin rounded-full border-2 border-soft/30 border-t-accent" data-testid="locations-loading" />
              </div>
            </Match>
            <Match when={true}>
              <div class="divide-y divide-soft/10">
                <For each={locations()}>{(loc) => <LocationRow loc={loc} onRemove={() => void save({ removed: loc })} />}</For>
              </div>
            </Match>
          </Switch>
        </div>
        <Show
          when={entering()}
          fallback={
            <div class="flex gap-2">
              <button class={button} onClick={() => void pick(false)}>Add Files</button>
              <button class={button} onClick={() => void pick(true)}>Add Folder</button>
              <button class={button} onClick={() => setEntering(true)}>Enter Path</button>
            </div>
          }
        >
          <EnterPath
            onCancel={() => setEntering(false)}
            onAdd={(path) => {
              setEntering(false);
              void addPaths([path]);
            }}
          />
        </Show>
      </Section>
      <Section title="Kubeconfig Settings">
        <label class="flex items-start gap-2">
          <input type="checkbox" class="mt-0.5" checked={store.preferences().merge_kubeconfigs === true} onChange={(e) => void setMerge(e.currentTarget.checked)} />
          <span>
            <span class="font-medium text-strong">Merge Files</span>
            <span class="block opacity-70">When enabled, {PRODUCT_NAME} will read each kubeconfig and merge them into a single file during processing.</span>
            <span class="block opacity-70">Enable this if your kubeconfigs are not complete. E.g: some files have contexts, others have clusters and/or users.</span>
            <span class="block opacity-70">Regardless of this setting, {PRODUCT_NAME} will never modify your kubeconfig files.</span>
          </span>
        </label>
      </Section>
      <Section title="Context Extension">
        <p class="opacity-70">You can group, re-order and customize contexts icons, with more configuration coming soon.</p>
        <p class="opacity-70">- Group contexts with tags and connect to multiple clusters quicker.</p>
        <p class="opacity-70">- Custom icons are useful to identify cluster location or environment.</p>
        <ExternalLink href={CONTEXT_EXTENSION_GUIDE}>Read the guide</ExternalLink>
        <ExtensionExample />
      </Section>
    </div>
  );
}
