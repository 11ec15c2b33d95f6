import { describe, expect, it } from "vitest";
import { openDiskCache } from "../state/diskCache";
import { createMemoryStore } from "../state/store";
import { chosenContexts, CommaInNameError, connection, reconnectContexts, shouldReconnect } from "./connect";
import { contextIconOf, contextsList, contextTitle, tagGroups, type ContextEntry } from "./list";
import { customLocations, type ConfigLocation } from "./locations";
import { movedFocus } from "./pickerKeys";

function entry(name: string, more: Partial<ContextEntry> & { order?: number; tags?: string[]; icon_url?: string } = {}): ContextEntry {
  const { order = 999999999, tags = [], icon_url, ...rest } = more;
  return { name, user: "u", cluster: `${name}-cluster`, api_url: "https://127.0.0.1:6443", extension: { order, tags, icon_url }, ...rest };
}

async function cacheWith(items: Record<string, string> = {}) {
  const store = createMemoryStore(items);
  const cache = openDiskCache(async () => store);
  await cache.onReady;
  return cache;
}

describe("contexts list", () => {
  it("keeps the first entry of a name, collects each repeat and sorts stably by order", () => {
    const { contexts, duplicates } = contextsList([
      entry("a", { order: 5 }),
      entry("dev", { order: 5, cluster: "first" }),
      entry("b", { order: 1 }),
      entry("dev", { order: 0, cluster: "second" }),
      entry("dev"),
    ]);
    expect(contexts.map((c) => c.name)).toEqual(["b", "a", "dev"]);
    expect(contexts[2].cluster).toBe("first");
    expect(duplicates).toEqual(["dev", "dev"]);
  });

  it.each([
    [["a"], "a"],
    [["a", "b"], "prod"],
    [["b", "a"], "prod"],
    [["a", "c"], "2 contexts"],
    [["a", "gone"], "1 contexts"],
  ])("titles the selection %j as %s", (selected, title) => {
    const list = [entry("a", { tags: ["prod", "eu"] }), entry("b", { tags: ["eu", "prod"] }), entry("c", { tags: ["us"] })];
    expect(contextTitle(selected, list)).toBe(title);
  });

  it("groups contexts by tag in the order tags are first met", () => {
    const groups = tagGroups([entry("a", { tags: ["prod", "eu"] }), entry("b", { tags: ["us", "prod"] }), entry("c")]);
    expect(groups.map((g) => [g.tag, g.contexts.map((c) => c.name)])).toEqual([
      ["prod", ["a", "b"]],
      ["eu", ["a"]],
      ["us", ["b"]],
    ]);
  });

  it.each([
    [{ extension: { order: 0, tags: [], icon_url: "data:image/png;base64,AA" }, api_url: "https://x.azmk8s.io" }, "dark", { url: "data:image/png;base64,AA" }],
    [{ extension: { order: 0, tags: [], icon_url: "https://icons.example/x.svg" } }, "dark", { url: "https://icons.example/x.svg" }],
    [{ extension: { order: 0, tags: [], icon_url: "javascript:alert(1)" }, api_url: "https://x.azmk8s.io" }, "dark", { kind: "azure" }],
    [{ extension: { order: 0, tags: [], icon_url: "http://plain.example/x.png" } }, "dark", { kind: "kubernetes" }],
    [{ api_url: "https://x.azmk8s.io", exec_command: "oci" }, "dark", { kind: "azure" }],
    [{ exec_command: "oci", api_url: "https://a.eks.amazonaws.com" }, "dark", { kind: "oracle" }],
    [{ api_url: "https://a.eks.amazonaws.com" }, "dark", { kind: "aws-dark" }],
    [{ api_url: "https://a.eks.amazonaws.com" }, "light", { kind: "aws-light" }],
    [{ cluster: "minikube", name: "gke-x" }, "dark", { kind: "minikube" }],
    [{ api_url: "https://a.k8s.ondigitalocean.com" }, "dark", { kind: "digitalocean" }],
    [{ user: "gke_user" }, "dark", { kind: "google" }],
    [{ cluster: "orbstack" }, "dark", { kind: "orbstack" }],
    [{ name: "docker-desktop" }, "dark", { kind: "docker" }],
    [{ api_url: "https://kubernetes.docker.internal:6443" }, "dark", { kind: "docker" }],
    [{}, "dark", { kind: "kubernetes" }],
  ] as const)("icon %#", (fields, theme, icon) => {
    expect(contextIconOf({ ...entry("ctx"), ...fields } as ContextEntry, theme)).toEqual(icon);
  });

  it("gives a name outside the list the Kubernetes mark", () => {
    expect(contextIconOf(undefined, "light")).toEqual({ kind: "kubernetes" });
  });
});

describe("connecting", () => {
  const list = [
    entry("alpha", { namespace: "team" }),
    entry("eu-prod", { tags: ["prod"] }),
    entry("us-prod", { tags: ["prod"], namespace: "team" }),
  ];

  it("takes names and tags in list order, once each, into one encoded segment", async () => {
    const chosen = chosenContexts(["us-prod", "tag:prod", "missing"], list);
    const to = connection(chosen, await cacheWith(), "Pods");
    expect(to).toEqual({ contexts: ["eu-prod", "us-prod"], namespaces: ["default", "team"], url: "/explore/eu-prod%2Cus-prod", tabPath: "v1/Pod" });
    expect(connection([], await cacheWith())).toBeUndefined();
  });

  it("uses the first context's stored namespaces, and removes an unreadable entry", async () => {
    const stored = await cacheWith({ "context.eu-prod.current-namespaces": '["a","b"]' });
    expect(connection(chosenContexts(["tag:prod"], list), stored)?.namespaces).toEqual(["a", "b"]);
    for (const bad of ["{not json", '{"a":1}', "[1]"]) {
      const cache = await cacheWith({ "context.alpha.current-namespaces": bad });
      expect(connection([list[0]], cache)?.namespaces).toEqual(["team"]);
      expect(cache.getItem("context.alpha.current-namespaces")).toBeUndefined();
    }
  });

  it("refuses a name holding a comma instead of splitting it", async () => {
    expect(() => connection([entry("a,b")], undefined as never)).toThrow(CommaInNameError);
  });

  it("reconnects the stored contexts still listed, in stored order, unless told not to", async () => {
    const cache = await cacheWith({ "app.connected_contexts": '["us-prod","gone","alpha"]' });
    expect(reconnectContexts(cache, list).map((c) => c.name)).toEqual(["us-prod", "alpha"]);
    expect(reconnectContexts(await cacheWith({ "app.connected_contexts": "oops" }), list)).toEqual([]);
    expect(shouldReconnect("", undefined)).toBe(true);
    expect(shouldReconnect("?skipAutoReconnect=true", "PreviousContext")).toBe(false);
    expect(shouldReconnect("", "ContextSelector")).toBe(false);
  });
});

describe("picker keys", () => {
  it.each([
    [undefined, "ArrowDown", "grid", 0],
    [0, "ArrowDown", "grid", 3],
    [0, "ArrowDown", "list", 1],
    [6, "ArrowDown", "grid", 7],
    [2, "ArrowUp", "grid", 0],
    [1, "PageDown", "list", 4],
    [1, "PageDown", "grid", 1],
    [1, "ArrowRight", "grid", 2],
    [1, "ArrowRight", "list", 1],
    [0, "ArrowLeft", "grid", 0],
  ] as const)("from %s, %s in the %s moves to %s", (from, key, layout, to) => {
    expect(movedFocus(from, key, layout, 8)).toBe(to);
  });
});

describe("kubeconfig locations", () => {
  const loc = (path: string, is_default = false): ConfigLocation => ({ source: { File: path }, files: [path], configs: { Ok: [] }, is_default });

  it("stores the custom locations, removing only the very record given", () => {
    const a1 = loc("/k/a");
    const a2 = loc("/k/a");
    const list = [loc("/home/.kube/config", true), a1, a2, loc("/k/b")];
    expect(customLocations(list, { removed: a2 })).toEqual([{ path: "/k/a" }, { path: "/k/b" }]);
    expect(customLocations(list, { added: [{ ...loc("/k/c"), source: { Dir: "/k/c" } }] }).at(-1)).toEqual({ path: "/k/c" });
  });
});
