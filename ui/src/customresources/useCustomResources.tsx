import { createContext, createEffect, createSignal, on, untrack, useContext, type Accessor, type JSX } from "solid-js";
import { errorText, logError } from "../command";
import { listCrds as listCrdsOf } from "../command";
import { diskCache, type TextStorage } from "../state/diskCache";
import { keys } from "../state/keys";
import { descriptorOfKind, findKind, mergeCatalogues, readCatalogue, type CrdCatalogue, type CustomApiGroups, type FoundKind } from "./catalogue";
import { registerDescriptorConverter } from "./converter";
import { apiVersionOf, registerDescriptor } from "./descriptors";

interface CustomResources {
  customApiGroups: Accessor<CustomApiGroups>;
  getCustomResource: (group: string, version: string, kind: string) => FoundKind | undefined;
  refetch: () => Promise<void>;
  loading: Accessor<boolean>;
  // Every context's last answer failed (their stored kinds may still be listed).
  failed: Accessor<boolean>;
}

interface CustomResourceDeps {
  storage?: TextStorage;
  listCrds?: (context: string) => Promise<unknown>;
}

// The stored catalogue of one context; one that does not read is removed.
function storedCatalogue(storage: TextStorage, context: string): CrdCatalogue | undefined {
  const key = keys.contextCrds(context);
  const raw = storage.getItem(key);
  if (raw === undefined || raw === null) return undefined;
  let catalogue: CrdCatalogue | undefined;
  try {
    catalogue = readCatalogue(JSON.parse(raw));
  } catch {
    catalogue = undefined;
  }
  if (!catalogue) void storage.removeItem(key);
  return catalogue;
}

// Every merged kind's columns serve the generic lists of custom kinds.
function registerDescriptors(groups: CustomApiGroups) {
  for (const [group, kinds] of Object.entries(groups)) {
    for (const k of kinds) {
      const d = descriptorOfKind(group, k);
      registerDescriptor(d);
      registerDescriptorConverter(apiVersionOf(d), d.kind);
    }
  }
}

// The custom kinds of the selected contexts: the stored catalogues at once,
// then each context's answer. A context whose answer fails keeps its stored
// kinds, so that lists of its kinds keep their columns while it is away.
export function createCustomResources(contexts: Accessor<string[]>, deps: CustomResourceDeps = {}): CustomResources {
  const storage = deps.storage ?? diskCache();
  const listCrds = deps.listCrds ?? ((context: string) => listCrdsOf({ context }));
  const [groups, setGroups] = createSignal<CustomApiGroups>({});
  const [loading, setLoading] = createSignal(false);
  const [failed, setFailed] = createSignal(false);
  let generation = 0;

  const publish = (merged: CustomApiGroups) => {
    registerDescriptors(merged);
    setGroups(merged);
  };

  async function fetchAll(names: string[]) {
    const mine = ++generation;
    setLoading(true);
    const answers = await Promise.all(
      names.map(async (context) => {
        try {
          const catalogue = readCatalogue(await listCrds(context));
          if (!catalogue) throw new Error("the answer is not a list of custom kinds");
          return { context, catalogue, fresh: true };
        } catch (e) {
          logError(`failed to fetch CRDs: ${errorText(e)}`);
          return { context, catalogue: storedCatalogue(storage, context), fresh: false };
        }
      }),
    );
    if (mine !== generation) return;
    for (const a of answers) if (a.fresh) void storage.setItem(keys.contextCrds(a.context), JSON.stringify(a.catalogue));
    publish(mergeCatalogues(answers));
    setFailed(answers.length > 0 && answers.every((a) => !a.fresh));
    setLoading(false);
  }

  const start = (names: string[]) => {
    publish(mergeCatalogues(names.map((context) => ({ context, catalogue: storedCatalogue(storage, context) }))));
    void fetchAll(names);
  };
  // The stored kinds are there for the first render of the views inside.
  start(untrack(contexts));
  createEffect(on(contexts, start, { defer: true }));

  return {
    customApiGroups: groups,
    getCustomResource: (group, version, kind) => findKind(groups(), group, version, kind),
    refetch: () => fetchAll(contexts()),
    loading,
    failed,
  };
}

export const CustomResourcesContext = createContext<CustomResources>();

export function useCustomResources(): CustomResources {
  const c = useContext(CustomResourcesContext);
  if (!c) throw new Error("useCustomResources outside the custom resources provider");
  return c;
}

export function CustomResourcesProvider(props: { contexts: Accessor<string[]>; children: JSX.Element }) {
  return <CustomResourcesContext.Provider value={createCustomResources(props.contexts)}>{props.children}</CustomResourcesContext.Provider>;
}
