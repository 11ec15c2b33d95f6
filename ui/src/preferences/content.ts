// The user's preferences as the native side keeps them, the UI's own
// defaults for when they cannot be read, and the rules for reading fields
// that an older file may lack.

import type { ProxySetting, TerminalProgram, InitialView, StartupBehaviour, TerminalSettings, LogViewerSettings, PreferencesContent } from "../command/wire";
export type { ProxySetting, TerminalProgram, InitialView, StartupBehaviour, TerminalSettings, LogViewerSettings, PreferencesContent };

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
