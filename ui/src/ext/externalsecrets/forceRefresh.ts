import { patchObject } from "../../command";
import { notify } from "../../command/notify";
import type { ObjectRef } from "../../watch/types";

const FORCE_SYNC_ANNOTATION = "external-secrets.io/force-sync";

// The annotation's value is the moment of the request in epoch milliseconds:
// any change to it asks the controller to sync now.
const forceRefreshBody = (now: number): string => JSON.stringify({ metadata: { annotations: { [FORCE_SYNC_ANNOTATION]: String(now) } } });

// A rejected patch is left to the window's handler of unhandled failures.
export async function forceRefresh(ref: ObjectRef, now: number = Date.now()): Promise<void> {
  await patchObject(ref, forceRefreshBody(now));
  notify.success("Refresh Requested", ref.kind === "ClusterExternalSecret" ? "The secrets will be refreshed shortly." : "The secret will be refreshed shortly.");
}
