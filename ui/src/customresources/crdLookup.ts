import { createResource, type Accessor } from "solid-js";
import { errorText, logError } from "../command";
import { invoke } from "../ipc";
import type { DescriptorColumn } from "./columnValue";
import { registerDescriptorConverter } from "./converter";
import { registerDescriptor, type ResourceDescriptor, type Scope } from "./descriptors";

// One custom kind as `list_crds` answers it, per API group.
export interface CrdEntry {
  version: string;
  kind: string;
  scope: Scope;
  name: string;
  columns: DescriptorColumn[];
  iconUrl?: string;
}

export type CrdCatalogue = Record<string, CrdEntry[]>;

export interface FoundKind {
  context: string;
  entry: CrdEntry;
  descriptor: ResourceDescriptor;
}

// The entry of a kind in the first context whose answer has it.
export function findKind(
  answers: { context: string; catalogue: CrdCatalogue | undefined }[],
  group: string,
  version: string,
  kind: string,
): FoundKind | undefined {
  for (const { context, catalogue } of answers) {
    const entries = catalogue && Object.hasOwn(catalogue, group) ? catalogue[group] : undefined;
    const entry = Array.isArray(entries) ? entries.find((e) => e.kind === kind && e.version === version) : undefined;
    if (entry) {
      const columns = Array.isArray(entry.columns) ? entry.columns : [];
      return { context, entry, descriptor: { apiGroup: group, version, kind, scope: entry.scope, columns } };
    }
  }
  return undefined;
}

async function catalogueOf(context: string): Promise<CrdCatalogue | undefined> {
  try {
    return await invoke<CrdCatalogue>("list_crds", { context });
  } catch (e) {
    logError(`failed to fetch CRDs: ${errorText(e)}`);
    return undefined;
  }
}

// Looks a custom kind up in the definitions of the given contexts, once per
// context set; the descriptor found is registered for the kind's rows.
export function useCustomKind(
  contexts: Accessor<string[]>,
  kind: { group: string; version: string; kind: string },
) {
  const [found] = createResource(
    () => contexts().join("\n"),
    async () => {
      const names = contexts();
      const answers = await Promise.all(names.map(async (context) => ({ context, catalogue: await catalogueOf(context) })));
      const hit = findKind(answers, kind.group, kind.version, kind.kind);
      if (hit) {
        registerDescriptor(hit.descriptor);
        registerDescriptorConverter(`${kind.group}/${kind.version}`, kind.kind);
      }
      return hit ?? null;
    },
  );
  return found;
}
