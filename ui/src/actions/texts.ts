import { plural } from "../components/plural";
import type { ObjectRef } from "../watch/types";

// The words of the action dialogs and their notices.

// "web" or "default/web": how notices name one object.
export const qualifiedName = (ref: Pick<ObjectRef, "namespace" | "name">): string =>
  ref.namespace ? `${ref.namespace}/${ref.name}` : ref.name;

// The title of a dialog about one object.
export const dialogTitle = qualifiedName;

export const dialogSubtitle = (ref: Pick<ObjectRef, "context" | "kind">): string => `${ref.context} / ${ref.kind}`;

// "3 deployments", "1 deployment".
export const countOfKinds = (n: number, kind: string): string => `${n} ${plural(kind, n).toLowerCase()}`;

// A selection's subtitle: its one context, or how many there are.
export function selectionSubtitle(refs: readonly ObjectRef[]): string {
  const contexts = new Set(refs.map((r) => r.context));
  return contexts.size === 1 ? [...contexts][0] : `${contexts.size} contexts`;
}

export const replicasWord = (n: number): string => (n === 1 ? "replica" : "replicas");

export const deletedText = (ref: ObjectRef): string => `${ref.kind} ${qualifiedName(ref)} is marked for background deletion.`;

export function deleteAllOutcome(succeeded: number, total: number, kind: string): { title: string; description: string } | undefined {
  if (succeeded === 0) return undefined;
  if (succeeded === total) return { title: "Success!", description: `${total} ${plural(kind, total)} will be deleted in the background.` };
  return { title: "Partially Successful", description: `${succeeded} of ${countOfKinds(total, kind)} will be deleted in the background.` };
}

export const scaledText = (ref: ObjectRef, replicas: number): string =>
  `${ref.kind} ${qualifiedName(ref)} scaled to ${replicas} ${replicasWord(replicas)}.`;

export const scaledAllText = (n: number, kind: string, replicas: number): string =>
  `${countOfKinds(n, kind)} scaled to ${replicas} ${replicasWord(replicas)}.`;

export const rangeScaledText = (ref: ObjectRef, min: number | null, max: number): string =>
  `${ref.kind} ${qualifiedName(ref)} scaled to ${min === null ? `${max}` : `${min}–${max}`} replicas.`;

export const rolledBackText = (ref: ObjectRef, revision: number | string): string =>
  `${ref.kind} ${qualifiedName(ref)} will be rolled back to revision ${revision}.`;

export const createdText = (kind: string, namespace: string, name: string): string =>
  `${kind} ${namespace ? `${namespace}/${name}` : name} created successfully.`;

export const RESTART_BODY = "Existing pods will be replaced by new pods with the same spec.";
export const RESTARTED = "Pods will be recreated shortly.";
export const CANNOT_UNDO = "This action cannot be undone.";
export const FORCE_ONE =
  "Immediately remove the resource bypassing graceful deletion, which may result in inconsistency or data loss for some resources.";
export const FORCE_MANY =
  "Immediately remove these resource bypassing graceful deletion, which may result in inconsistency or data loss for some resources.";
