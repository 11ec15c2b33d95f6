import { invoke } from "../ipc";

// The preference fields the contexts screens read and write.
export interface ContextPreferences {
  kubeconfigs?: { path: string }[] | null;
  merge_kubeconfigs?: boolean;
  startupBehaviour?: string;
  [field: string]: unknown;
}

// A fresh read of the preferences through the native command; writes go
// through the window's preferences provider, one at a time.
export async function readPreferences(): Promise<ContextPreferences> {
  return (await invoke<ContextPreferences | null>("get_preferences")) ?? {};
}
