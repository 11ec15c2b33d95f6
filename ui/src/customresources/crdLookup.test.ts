import { describe, expect, it, vi } from "vitest";

vi.mock("../command/logging", () => ({ logError: () => {}, logInfo: () => {} }));

import { findKind, type CrdCatalogue } from "./crdLookup";

const entry = (version: string, kind: string, name: string) => ({ version, kind, scope: "Namespaced" as const, name, columns: [] });

const east: CrdCatalogue = { "example.com": [entry("v1", "Gadget", "gadgets.example.com")] };
const west: CrdCatalogue = {
  "example.com": [entry("v1", "Widget", "widgets.example.com"), entry("v2", "Gadget", "gadgets.example.com")],
};

describe("the definition of a custom kind", () => {
  it.each([
    ["Widget", "v1", "west"],
    ["Gadget", "v1", "east"],
    ["Gadget", "v2", "west"],
    ["Gadget", "v9", undefined],
    ["widget", "v1", undefined],
  ])("%s %s comes from %s", (kind, version, context) => {
    const answers = [
      { context: "failed", catalogue: undefined },
      { context: "east", catalogue: east },
      { context: "west", catalogue: west },
    ];
    expect(findKind(answers, "example.com", version, kind)?.context).toBe(context);
  });

  it("takes the first context that has it and builds its descriptor", () => {
    const found = findKind([{ context: "a", catalogue: west }, { context: "b", catalogue: west }], "example.com", "v1", "Widget");
    expect(found?.context).toBe("a");
    expect(found?.descriptor).toEqual({ apiGroup: "example.com", version: "v1", kind: "Widget", scope: "Namespaced", columns: [] });
  });
});
