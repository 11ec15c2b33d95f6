import { createSignal } from "solid-js";
import type { ReleaseRef } from "./operations";

// What opens the Helm dialogs; the host in the window's shell shows them.
type HelmDialog =
  | { kind: "upgrade"; release: ReleaseRef; chartName: string; chartVersion: string; config: unknown }
  | { kind: "rollback"; release: ReleaseRef; revision?: number }
  | { kind: "uninstall"; releases: ReleaseRef[] };

const [dialog, setDialog] = createSignal<HelmDialog>();

export const helmDialog = dialog;
export const openUpgrade = (release: ReleaseRef, chart: { chartName: string; chartVersion: string; config: unknown }) =>
  setDialog({ kind: "upgrade", release, ...chart });
export const openRollback = (release: ReleaseRef, revision?: number) => setDialog({ kind: "rollback", release, revision });
export const openUninstall = (releases: ReleaseRef[]) => setDialog({ kind: "uninstall", releases });
export const closeHelmDialog = () => setDialog(undefined);
