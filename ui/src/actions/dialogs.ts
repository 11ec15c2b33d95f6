import { createSignal, type JSX } from "solid-js";
import type { ObjectRef } from "../watch/types";

// The field names of a range of replicas, such as an autoscaler's minReplicas and maxReplicas.
export interface ReplicaRange {
  min: number | null;
  max: number;
  minField: string;
  maxField: string;
}

export interface Scaled {
  ref: ObjectRef;
  currentReplicas: number;
}

// The one action dialog of the window that is open, if any.
export type ActionDialog =
  | { type: "delete"; ref: ObjectRef; afterDelete?: () => void }
  | { type: "deleteAll"; refs: ObjectRef[] }
  | { type: "restart"; ref: ObjectRef }
  | { type: "restartAll"; refs: ObjectRef[] }
  | { type: "scale"; target: Scaled }
  | { type: "scaleAll"; targets: Scaled[] }
  | { type: "scaleRange"; ref: ObjectRef; range: ReplicaRange }
  | { type: "rollback"; ref: ObjectRef; revision: number }
  // A dialog of a kind's own views, drawn as they render it.
  | { type: "custom"; render: () => JSX.Element };

const [dialog, setDialog] = createSignal<ActionDialog>();

export const actionDialog = dialog;
export const openActionDialog = (d: ActionDialog) => setDialog(d);
export const closeActionDialog = () => setDialog(undefined);
