import { describe, expect, it } from "vitest";
import type { CustomApiGroups, CustomKind } from "../customresources/catalogue";
import { customNavGroups, type CustomNavGroup } from "./customGroups";

const k = (kind: string, version = "v1"): CustomKind => ({ kind, version, scope: "Namespaced", name: "", columns: [], context: "c" });

// A group as text: "label[Kind,Kind@v2 sub{...}]".
function shape(g: CustomNavGroup): string {
  const kinds = g.kinds.map((x) => (x.sublabel ? `${x.label}@${x.sublabel}` : x.label)).join(",");
  const nested = g.nested.map(shape).join(" ");
  return `${g.label}[${kinds}${nested ? ` ${nested}` : ""}]`;
}

describe("the display groups of custom kinds", () => {
  const groups: CustomApiGroups = {
    "cert-manager.io": [k("Issuer"), k("Certificate")],
    "acme.cert-manager.io": [k("Order"), k("Challenge")],
    "monitoring.coreos.com": [k("ServiceMonitor")],
    "example.com": [k("Widget", "v2"), k("Widget", "v1"), k("Gadget")],
    "a.x-k8s.io": [k("One")],
    "b.x-k8s.io": [k("Two")],
  };

  it("sorts the display groups by name", () => {
    expect(customNavGroups(groups).map((g) => g.label)).toEqual(["cert-manager.io", "example.com", "monitoring.coreos.com", "x-k8s.io"]);
  });

  it.each([
    ["", "cert-manager.io[Certificate,Issuer acme[Challenge,Order]]"],
    ["ord", "cert-manager.io[ acme[Order]]"],
    ["ORD", "cert-manager.io[ acme[Order]]"],
    ["iss", "cert-manager.io[Issuer]"],
  ])("with the filter %j cert-manager.io reads %s", (filter, want) => {
    expect(customNavGroups(groups, filter).map(shape).filter((s) => s.startsWith("cert-manager.io"))).toEqual([want]);
  });

  it.each([
    ["a group alone with its ending keeps its full name", "monitoring.coreos.com[ServiceMonitor]"],
    ["a kind in two versions shows them", "example.com[Gadget,Widget@v1,Widget@v2]"],
    ["groups sharing an ending nest under it", "x-k8s.io[ a[One] b[Two]]"],
  ])("%s", (_, want) => {
    expect(customNavGroups(groups).map(shape)).toContain(want);
  });

  it("links each kind as group/version/kind and leaves nothing for a filter that matches none", () => {
    expect(customNavGroups(groups)[0].nested[0].kinds.map((x) => x.path)).toEqual(["acme.cert-manager.io/v1/Challenge", "acme.cert-manager.io/v1/Order"]);
    expect(customNavGroups(groups, "zzz")).toEqual([]);
  });
});
