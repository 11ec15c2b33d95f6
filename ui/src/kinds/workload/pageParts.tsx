import { createMemo } from "solid-js";
import { invoke } from "../../command";
import { objectRefOf } from "../../detail/pageParts";
import type { ObjectRef } from "../../watch";

// The page's object, from the route's parameters (they change as the tab navigates), of one kind.
export function usePageRef(params: () => Record<string, string>, apiVersion: string, kind: string) {
  return createMemo(() => objectRefOf({ ...params(), apiVersion, kind }), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
}

export function patchObject(ref: ObjectRef, body: unknown, strategy: "json" | "merge") {
  return invoke("patch_resource", {
    context: ref.context,
    apiVersion: ref.apiVersion,
    kind: ref.kind,
    namespace: ref.namespace ?? "",
    name: ref.name,
    body: JSON.stringify(body),
    strategy,
  });
}
