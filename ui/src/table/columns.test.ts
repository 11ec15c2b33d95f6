import { describe, expect, it } from "vitest";
import { openDiskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { visibleColumns, type ColumnsDef } from "./columns";
import { emptyText, kindsTitle, rowCountText } from "./count";
import { storedSort } from "./sortStorage";
import { initialSortOf } from "../watch/columns";

const def: ColumnsDef = {
  context: { title: "Context" },
  namespace: { title: "Namespace" },
  name: { title: "Name", width: "18.75rem" },
  secret: { title: "Secret", hidden: true },
  creationTimestamp: { title: "Age" },
};

describe("visible columns", () => {
  it.each([
    [["a"], [], ["namespace", "name", "creationTimestamp"]],
    [["a", "b"], [], ["context", "namespace", "name", "creationTimestamp"]],
    [["a", "b"], ["x"], ["context", "name", "creationTimestamp"]],
    [["a"], ["x", "y"], ["namespace", "name", "creationTimestamp"]],
  ])("contexts %j, namespaces %j", (contexts, namespaces, shown) => {
    expect(visibleColumns(def, contexts, namespaces).map((c) => c.key)).toEqual(shown);
  });

  it("gives columns without a width the default one", () => {
    expect(visibleColumns(def, ["a", "b"], []).map((c) => c.width)).toEqual(["12.5rem", "12.5rem", "18.75rem", "12.5rem"]);
  });
});

describe("stored sort", () => {
  it.each([
    ['{"by":"namespace","dir":"desc"}', { by: "namespace", dir: "desc" }],
    ['{"by":"labels.app","dir":"desc"}', { by: "labels.app", dir: "desc" }],
    ['{"by":"gone","dir":"desc"}', { by: "name", dir: "asc" }],
    ['{"by":"namespace"}', { by: "name", dir: "asc" }],
    ['{"by":"namespace","dir":"up"}', { by: "name", dir: "asc" }],
    ["[1,", { by: "name", dir: "asc" }],
    ["null", { by: "name", dir: "asc" }],
  ])("%s starts the list sorted by %j", async (stored, sort) => {
    const cache = openDiskCache(undefined);
    await cache.onReady;
    await cache.setItem(keys.tableSort("objects-list-v1-ServiceAccount"), stored);
    expect(initialSortOf(def, storedSort("objects-list-v1-ServiceAccount", cache))).toEqual(sort);
  });

  it("reads nothing before the cache is open", () => {
    expect(storedSort("x", openDiskCache(undefined))).toBeUndefined();
  });
});

describe("count and titles", () => {
  it.each([
    ["ServiceAccount", 0, "", "No ServiceAccounts", "ServiceAccounts"],
    ["Ingress", 1, "1 Ingress", "No Ingresses", "Ingresses"],
    ["NetworkPolicy", 3, "3 NetworkPolicies", "No NetworkPolicies", "NetworkPolicies"],
  ])("%s × %d", (kind, n, count, empty, title) => {
    expect([rowCountText(n, kind), emptyText(kind), kindsTitle(kind)]).toEqual([count, empty, title]);
  });
});
