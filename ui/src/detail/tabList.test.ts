import { describe, expect, it } from "vitest";
import { pathWithTab, selectedTab, stepTab, tabNames, withEventsTab, type TabSpec } from "./tabList";

const tabs: TabSpec[] = ["Overview", { options: ["app", "sidecar"] }, { name: "YAML" }, "Events"];

describe("detail tabs", () => {
  it("selects the requested tab when it is known, else the first", () => {
    expect(selectedTab(tabs, "sidecar")).toBe("sidecar");
    expect(selectedTab(tabs, "Nope")).toBe("Overview");
    expect(selectedTab(tabs, undefined)).toBe("Overview");
  });

  it.each([
    ["Overview", 1, "app"],
    ["sidecar", 1, "YAML"],
    ["YAML", -1, "app"],
    ["Events", 1, "Overview"],
    ["Overview", -1, "Events"],
  ] as const)("from %s by %i goes to %s", (from, step, to) => {
    expect(stepTab(tabs, from, step)).toBe(to);
  });

  it("gives every page the Events tab once: where the view put it, else last", () => {
    expect(tabNames(withEventsTab(tabs))).toEqual(["Overview", "app", "sidecar", "YAML", "Events"]);
    expect(tabNames(withEventsTab(["Overview", { name: "Events" }, "YAML"]))).toEqual(["Overview", "Events", "YAML"]);
    expect(tabNames(withEventsTab(["Overview", "YAML"]))).toEqual(["Overview", "YAML", "Events"]);
  });

  it("keeps the path's other query parameters", () => {
    expect(pathWithTab("/v1/Pod/c/ns/p?x=1&tab=Overview", "YAML")).toBe("/v1/Pod/c/ns/p?x=1&tab=YAML");
    expect(pathWithTab("/v1/Pod/c/ns/p", "Logs")).toBe("/v1/Pod/c/ns/p?tab=Logs");
  });
});
