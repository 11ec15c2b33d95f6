import { createSignal } from "solid-js";
import type { PodTarget } from "./shells";

export type DebugDialog = { kind: "pod"; target: PodTarget } | { kind: "node"; context: string; nodeName: string };

const [debugDialog, setDebugDialog] = createSignal<DebugDialog>();

export { debugDialog };

export const openPodDebug = (target: PodTarget) => setDebugDialog({ kind: "pod", target });
export const openNodeDebug = (context: string, nodeName: string) => setDebugDialog({ kind: "node", context, nodeName });
export const closeDebugDialog = () => setDebugDialog(undefined);
