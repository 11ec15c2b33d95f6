import { notify, patchObject } from "../../command";
import type { ObjectRef } from "../../watch/types";

interface FluxActionDeps {
  patch: (ref: ObjectRef, body: unknown) => Promise<unknown>;
  success: (title: string, description: string) => void;
  now: () => Date;
}

const defaults: FluxActionDeps = {
  patch: (ref, body) => patchObject(ref, body),
  success: (title, description) => notify.success(title, description),
  now: () => new Date(),
};

const named = (ref: ObjectRef) => `${ref.kind} ${ref.namespace ?? ""}/${ref.name}`;

// The controllers reconcile an object again when this annotation changes.
// A refused patch is left to the window's handler of unhandled failures.
export async function forceReconcile(ref: ObjectRef, deps: FluxActionDeps = defaults): Promise<void> {
  await deps.patch(ref, { metadata: { annotations: { "reconcile.fluxcd.io/requestedAt": deps.now().toISOString() } } });
  deps.success("Reconciliation Requested", `${named(ref)} reconciliation should start shortly.`);
}

export async function setSuspended(ref: ObjectRef, suspend: boolean, deps: FluxActionDeps = defaults): Promise<void> {
  await deps.patch(ref, { spec: { suspend } });
  deps.success("Success!", `${named(ref)} has been ${suspend ? "suspended" : "resumed"}.`);
}

