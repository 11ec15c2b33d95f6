// The user's preferences as the native side keeps them, the UI's own
// defaults for when they cannot be read, and the rules for reading fields
// that an older file may lack.

export type ProxySetting = "System" | "Disabled" | { Manual: string };
export type TerminalProgram = "Automatic" | "InApp" | { External: string };
export type InitialView = "WorkloadOverview" | "Deployments" | "Pods";
export type StartupBehaviour = "PreviousContext" | "ContextSelector";

export interface TerminalSettings {
  linux: { image: string };
  program: TerminalProgram;
}

export interface LogViewerSettings {
  fontSize: number;
  fontFamily: string;
}

export interface PreferencesContent {
  proxy: ProxySetting;
  terminal: TerminalSettings;
  merge_kubeconfigs: boolean;
  kubeconfigs?: { path: string }[] | null;
  custom_columns: Record<string, unknown>;
  theme: string;
  initialView?: InitialView;
  startupBehaviour?: StartupBehaviour;
  update: { snoozeDuration: number };
  logViewer: LogViewerSettings;
  experimental: { fieldManager: string };
}

// In force only while the preferences cannot be loaded. The terminal program
// here is the in-app one, not the native side's default.
export function uiDefaults(): PreferencesContent {
  return {
    proxy: "System",
    terminal: { linux: { image: "" }, program: "InApp" },
    merge_kubeconfigs: false,
    custom_columns: {},
    theme: "auto",
    initialView: "WorkloadOverview",
    startupBehaviour: "PreviousContext",
    update: { snoozeDuration: 3 },
    logViewer: { fontSize: 12, fontFamily: "JetBrains Mono" },
    experimental: { fieldManager: "" },
  };
}

const DEFAULT_SNOOZE_DAYS = 3;

export function readInitialView(p: Partial<PreferencesContent>): InitialView {
  return p.initialView ?? "WorkloadOverview";
}

export function readStartupBehaviour(p: Partial<PreferencesContent>): StartupBehaviour {
  return p.startupBehaviour ?? "PreviousContext";
}

export function readSnoozeDays(p: Partial<PreferencesContent>): number {
  return p.update?.snoozeDuration || DEFAULT_SNOOZE_DAYS;
}
