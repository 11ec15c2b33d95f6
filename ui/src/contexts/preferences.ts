import { invoke } from "../ipc";

// The preference fields the contexts screens read and write.
export interface ContextPreferences {
  kubeconfigs?: { path: string }[] | null;
  merge_kubeconfigs?: boolean;
  startupBehaviour?: string;
  [field: string]: unknown;
}

// Reads and changes the preferences through the native commands; a change
// writes the freshly read record with the given fields replaced.
export async function readPreferences(): Promise<ContextPreferences> {
  return (await invoke<ContextPreferences | null>("get_preferences")) ?? {};
}

export async function changePreferences(patch: Partial<ContextPreferences>): Promise<void> {
  const current = await readPreferences();
  await invoke("update_preferences", { content: { ...current, ...patch } });
}
