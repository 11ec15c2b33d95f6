import { describe, expect, it } from "vitest";
import { crdIconChoice } from "./iconChoice";
import { isSelectedPath, navigationGroups, shownGroups } from "./groups";
import { draggedWidth } from "./sidebarWidth";

describe("the selected sidebar item", () => {
  it.each([
    ["/v1/Pod", "v1/Pod", true],
    ["/v1/Pod?filter=x", "v1/Pod", true],
    ["/v1/Pod/prod/default/web-0", "v1/Pod", true],
    ["/v1/PodTemplate", "v1/Pod", false],
    ["/apps/v1/Deployment", "v1/Pod", false],
    ["/v1/Pod/prod/default/event", "event", false],
    ["/v1/Node/cluster", "cluster", false],
    ["/cluster", "cluster", true],
    ["/storage.k8s.io/v1/StorageClass", "storage.k8s.io/v1/StorageClass", true],
    ["/", "v1/Pod", false],
  ])("tab %s marks %s: %s", (tab, item, selected) => {
    expect(isSelectedPath(tab, item)).toBe(selected);
  });
});

describe("the navigation groups shown", () => {
  it("hides items whose custom kind is missing and a group left empty", () => {
    const labels = (find: (g: string, v: string, k: string) => unknown) =>
      shownGroups(navigationGroups, find).map((g) => `${g.label}:${g.items.length}`);
    const none = labels(() => undefined);
    expect(none.find((l) => l.startsWith("GitOps"))).toBeUndefined();
    expect(none).toContain("Networking:5");
    const argo = labels((g, _v, k) => (g === "argoproj.io" && k === "Rollout" ? {} : undefined));
    expect(argo).toContain("GitOps:1");
    // TCPRoute served only at an experimental version still gets its item.
    const tcp = shownGroups(navigationGroups, (g, v, k) => (k === "TCPRoute" && v === "v1alpha2" ? {} : undefined));
    expect(tcp.find((group) => group.label === "Networking")?.items.map((i) => i.label)).toContain("TCP Routes");
  });
});

describe("the sidebar width after a drag", () => {
  it.each([
    [160, 0, 16, "12rem"],
    [320, 80, 16, "25rem"],
    [320, 5000, 16, "40rem"],
    [320, 80, 20, "20rem"],
    [320, 10, 16, "20.63rem"],
  ])("from %ipx moved %ipx at %ipx per rem: %s", (start, moved, root, want) => {
    expect(draggedWidth(start, moved, root)).toBe(want);
  });
});

describe("the icon of a display group", () => {
  const service = "http://127.0.0.1:9/";
  it.each([
    [["https://i.example/a.png"], true, { url: "https://i.example/a.png" }],
    [["data:image/png;base64,AA"], false, { url: "data:image/png;base64,AA" }],
    [["http://10.0.0.1/a.png", "file:///etc/x"], false, { builtin: "generic" }],
    [["javascript:alert(1)"], true, { url: "http://127.0.0.1:9/favicons?d=example.com" }],
    [[undefined], false, { builtin: "generic" }],
  ])("%j with server icons %s", (urls, server, want) => {
    expect(crdIconChoice("example.com", urls, server, service)).toEqual(want);
  });
  it("takes a built-in icon for a known ending", () => {
    expect(crdIconChoice("acme.cert-manager.io", [], true, service)).toEqual({ builtin: "certificate" });
    expect(crdIconChoice("acme.cert-manager.io", [], false, service)).toEqual({ builtin: "certificate" });
  });
});
