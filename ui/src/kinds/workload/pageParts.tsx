import { createMemo } from "solid-js";
import { objectRefOf } from "../../detail/pageParts";

// The page's object, from the route's parameters (they change as the tab navigates), of one kind.
export function usePageRef(params: () => Record<string, string>, apiVersion: string, kind: string) {
  return createMemo(() => objectRefOf({ ...params(), apiVersion, kind }), undefined, { equals: (a, b) => JSON.stringify(a) === JSON.stringify(b) });
}

