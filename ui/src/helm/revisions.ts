import { useResourceList } from "../watch";
import { HELM_API_VERSION, REVISION_KIND } from "./release";
import type { ReleaseRef } from "./operations";
import type { ColumnsDef } from "../table/columns";

// The stored revisions of one release, watched in its context and namespace.
export function useRevisions(release: () => ReleaseRef, columnsDef: ColumnsDef, isSleeping?: () => boolean) {
  return useResourceList(HELM_API_VERSION, REVISION_KIND, columnsDef, {
    contexts: () => [release().context],
    namespaces: () => [release().namespace],
    labelSelector: () => ({ matchLabels: { owner: "helm", name: release().name } }),
    isSleeping,
  });
}
