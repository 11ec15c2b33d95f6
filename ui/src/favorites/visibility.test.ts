import { describe, expect, it } from "vitest";
import type { CustomKind } from "../customresources/catalogue";
import { favoriteShown } from "./visibility";

const kind = (k: string, version: string): CustomKind => ({ kind: k, version, scope: "Namespaced", name: "", columns: [], context: "a" });

describe("which favourites fit the selected clusters", () => {
  const scope = {
    contexts: () => ["fake-cert", "a/b"],
    customApiGroups: () => ({ "cert-manager.io": [kind("Certificate", "v1")] }),
  };
  it.each([
    ["cluster", true],
    ["v1/Pod", true],
    ["cert-manager.io/v1/Certificate", true],
    ["cert-manager.io/v1/Issuer", false],
    ["cert-manager.io/v2/Certificate", false],
    ["example.com/v1/Widget", true],
    ["v1/Pod/fake-token/default/web", false],
    ["/v1/Pod/fake-cert/default/web", true],
    ["v1/Node/fake-cert/node-1", true],
    ["v1/Node/a%2Fb/node-1", true],
    ["apps/v1beta2/Deployment/fake-token/default/web", false],
    ["v1", true],
  ])("%s: %s", (path, shown) => {
    expect(favoriteShown(path, scope)).toBe(shown);
  });
});
