import { describe, expect, it } from "vitest";
import { baseRow, type Row } from "../watch";
import { manifestObjects } from "./manifest";
import { releaseRow, releaseStatusColors } from "./release";
import { footerNote, rollbackChoices, stepRevision, valuesChange } from "./rollback";
import { mergeValues, valuesText } from "./values";
import { manualProblem, newerVersionsText, versionChoices, type ChartVersion } from "./versions";

const v = (name: string, version: string): ChartVersion => ({ name, version, app_version: null });
const twoRepos = [v("repo-a/nginx", "1.4.0"), v("repo-a/nginx", "1.3.0"), v("repo-a/nginx", "1.2.0"), v("repo-b/nginx", "2.0.0")];

describe("chart versions", () => {
  it.each([
    ["two repositories, current in the first", twoRepos, "1.2.0", ["1.4.0 · Latest", "1.3.0", "1.2.0 · Current", "2.0.0 · Latest"], 2, "2 newer versions available."],
    ["current is the newest", twoRepos, "1.4.0", ["1.4.0 · Current · Latest", "1.3.0", "1.2.0", "2.0.0 · Latest"], 0, "Already on the latest version."],
    ["one newer", twoRepos, "1.3.0", ["1.4.0 · Latest", "1.3.0 · Current", "1.2.0", "2.0.0 · Latest"], 1, "1 newer version available."],
    // Newer counts only the current entry's own repository chart.
    ["current only in the second", twoRepos, "2.0.0", ["1.4.0 · Latest", "1.3.0", "1.2.0", "2.0.0 · Current · Latest"], 3, "Already on the latest version."],
    ["not listed", twoRepos, "0.9.0", ["1.4.0 · Latest", "1.3.0", "1.2.0", "2.0.0 · Latest"], -1, "Version 0.9.0 isn't in your Helm repositories, run helm repo update if they're out of date."],
    // The first entry with the version is the current one.
    ["same version in both", [v("repo-a/nginx", "1.0.0"), v("repo-b/nginx", "1.0.0")], "1.0.0", ["1.0.0 · Current · Latest", "1.0.0 · Latest"], 0, "Already on the latest version."],
  ])("%s", (_, entries, current, labels, currentIndex, note) => {
    const listed = versionChoices(entries, current);
    expect(listed.choices.map((c) => c.label)).toEqual(labels);
    expect(listed.currentIndex).toBe(currentIndex);
    expect(newerVersionsText(entries, current)).toBe(note);
  });

  it.each([
    ["", "1.0.0", true],
    ["  ", "1.0.0", true],
    ["oci://r/c", " ", true],
    ["-x", "1.0.0", true],
    ["oci://r/c", "--devel", true],
    ["oci://r/c", " 1.0.0 ", false],
  ])("manual chart %j version %j refused: %s", (chart, version, refused) => {
    expect(manualProblem(chart, version) !== undefined).toBe(refused);
  });
});

describe("values with the chart's defaults", () => {
  it.each([
    ["config wins, objects merge", { a: 1, b: { c: 2, d: 3 } }, { b: { c: 9 } }, { a: 1, b: { c: 9, d: 3 } }],
    ["arrays are replaced", { list: [1, 2, 3], keep: [0] }, { list: [4] }, { list: [4], keep: [0] }],
    ["no config: the defaults", { a: 1 }, null, { a: 1 }],
    ["no defaults: the config", null, { a: 1 }, { a: 1 }],
    ["a scalar over an object", { a: { b: 1 } }, { a: "x" }, { a: "x" }],
    ["an object over a scalar", { a: 1 }, { a: { b: 2 } }, { a: { b: 2 } }],
  ])("%s", (_, defaults, config, merged) => {
    expect(JSON.parse(JSON.stringify(mergeValues(defaults, config)))).toEqual(merged);
  });

  it("keeps __proto__ and constructor from a release as data", () => {
    const defaults = JSON.parse('{"__proto__": {"polluted": 1}, "constructor": {"prototype": {"bad": 1}}, "a": {"__proto__": {"x": 1}}}');
    const config = JSON.parse('{"__proto__": {"more": 2}, "a": {"__proto__": {"y": 2}}}');
    const merged = mergeValues(defaults, config) as Record<string, unknown>;
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(({} as Record<string, unknown>).more).toBeUndefined();
    expect(Object.keys(merged)).toEqual(["__proto__", "constructor", "a"]);
    expect(JSON.parse(JSON.stringify(merged))).toEqual(JSON.parse('{"__proto__": {"polluted": 1, "more": 2}, "constructor": {"prototype": {"bad": 1}}, "a": {"__proto__": {"x": 1, "y": 2}}}'));
    expect(valuesText(merged)).toContain("__proto__:");
  });

  it("prints YAML 1.1 with indent 2, nothing for no values", () => {
    expect(valuesText({ a: { b: "yes" } })).toBe('a:\n  b: "yes"');
    expect(valuesText(null)).toBe("");
    expect(valuesText({})).toBe("");
  });
});

describe("manifest objects", () => {
  const manifest = [
    "---",
    "# Source: web/templates/service.yaml",
    "apiVersion: v1\nkind: Service\nmetadata:\n  name: web",
    "---\napiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: other",
    "---\napiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: web-reader",
    "---\n# only a comment",
    "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: \"a/b?tab=YAML\"",
    "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: ok\n  namespace: \"x/y\"",
    "---\napiVersion: v1\nkind: \"Con/fig\"\nmetadata:\n  name: ok",
    // Shapes read whole rather than by their type and metadata lines.
    "--- {apiVersion: v1, kind: ConfigMap, metadata: {name: flow}}",
    "---\n\"kind\": Secret\napiVersion: v1\nmetadata:\n  name: quoted-key",
    "---\nbase: &meta\n  name: anchored\napiVersion: v1\nkind: ConfigMap\nmetadata: *meta",
    "---\napiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: big\ndata:\n  script: |\n    kind: NotThis\n    ---\n  other: x",
  ].join("\n");

  it("splits documents, fills the release's namespace for namespaced kinds and links only valid names", () => {
    expect(manifestObjects(manifest, "apps").map((o) => [o.kind, o.namespace, o.name, o.linkable])).toEqual([
      ["Service", "apps", "web", true],
      ["Deployment", "other", "web", true],
      ["ClusterRole", "", "web-reader", true],
      ["ConfigMap", "apps", "a/b?tab=YAML", false],
      ["ConfigMap", "x/y", "ok", false],
      ["Con/fig", "", "ok", false],
      ["ConfigMap", "apps", "flow", true],
      ["Secret", "apps", "quoted-key", true],
      ["ConfigMap", "apps", "anchored", true],
      ["ConfigMap", "apps", "big", true],
    ]);
  });

  it.each([[null], [""], ["---\n---\n"]])("has no objects in %j", (m) => {
    expect(manifestObjects(m, "apps")).toEqual([]);
  });
});

describe("rollback", () => {
  const row = (revision: number, chart: string, config: unknown, status = "superseded"): Row =>
    releaseRow(baseRow({ metadata: { name: `sh.helm.release.v1.web.v${revision}`, uid: `u${revision}` } }), { version: revision, info: { status }, chart: { metadata: { name: chart.split("-")[0], version: chart.split("-")[1] } }, config }, undefined);
  const rows = [row(1, "nginx-1.0.0", { a: 1 }), row(3, "nginx-1.2.0", { a: 2 }, "deployed"), row(2, "nginx-1.1.0", { a: 2 })];

  it.each([
    ["newest candidate", rows, undefined, 3, [2, 1], 2],
    ["preset", rows, 1, 3, [2, 1], 1],
    ["preset not a candidate", rows, 3, 3, [2, 1], 2],
    ["one revision", [rows[0]], undefined, 1, [], undefined],
  ])("%s", (_, list, preset, current, candidates, initial) => {
    const c = rollbackChoices(list, preset);
    expect(c.current?.revision).toBe(current);
    expect(c.candidates.map((r) => r.revision)).toEqual(candidates);
    expect(c.initial).toBe(initial);
  });

  it.each([
    [2, 1, 1],
    [1, 1, 1],
    [1, -1, 2],
    [2, -1, 2],
  ] as const)("from %d by %d is %d", (from, by, to) => {
    expect(stepRevision(rollbackChoices(rows).candidates, from, by)).toBe(to);
  });

  it("words the footer and the values' change", () => {
    const [one, current, two] = rows;
    expect(footerNote(current, two)).toEqual({ revisions: "Revision 3 → 2", chart: { from: "nginx-1.2.0", to: "nginx-1.1.0" } });
    expect(footerNote(current, { ...two, chart: "nginx-1.2.0" })).toEqual({ revisions: "Revision 3 → 2" });
    expect(valuesChange(current, two)).toEqual({ kind: "same", text: "Revisions 3 and 2 were deployed with the same values." });
    expect(valuesChange(current, one)).toEqual({ kind: "diff", original: "a: 2", modified: "a: 1" });
  });
});

describe("release rows", () => {
  it.each([
    ["deployed", "success"],
    ["failed", "error"],
    ["pending-upgrade", "warning"],
    ["uninstalling", "warning"],
    ["superseded", "muted"],
    ["constructor", "muted"],
  ])("%s is %s", (status, colour) => {
    expect(releaseStatusColors(status)).toBe(colour);
  });

  it("reads status, revision, chart and config", () => {
    const r = releaseRow(baseRow({ metadata: { name: "web" } }), { version: 3, info: { status: "deployed" }, chart: { metadata: { name: "nginx", version: "1.2.0", appVersion: "1.25" } }, config: { a: 1 } }, undefined);
    expect([r.status, r.revision, r.chartName, r.chartVersion, r.chart, r.appVersion, r.config]).toEqual(["deployed", 3, "nginx", "1.2.0", "nginx-1.2.0", "1.25", { a: 1 }]);
  });
});
