import type { Component } from "solid-js";

// The kubeconfig locations editor lives with the contexts; this tab shows it
// once that module is part of the build.
const modules = import.meta.glob<{ KubeconfigSettings?: Component }>("../contexts/KubeconfigSettings.tsx", { eager: true });
const KubeconfigSettings = Object.values(modules)[0]?.KubeconfigSettings;

export default function KubeconfigTab() {
  return KubeconfigSettings ? <KubeconfigSettings /> : <div data-testid="kubeconfig-tab" />;
}
