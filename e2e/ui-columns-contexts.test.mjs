// A custom kind defined on one of two clusters: the list over both contexts
// takes its columns from the cluster that has the definition, and the other
// context counts as connected with no rows.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { useApp } from "./harness.mjs";

const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");
const env = useApp({ clusters: ["east", "west"] });
const loadWest = (objects) => env.clusters.west.control("POST", "/_fake/objects", objects);

const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");

test("Widgets over east and west: west's printer columns, east connected and empty, a Widget without status", async () => {
  await loadWest([
    {
      apiVersion: "apiextensions.k8s.io/v1",
      kind: "CustomResourceDefinition",
      metadata: { name: "widgets.example.com" },
      spec: {
        group: "example.com",
        scope: "Namespaced",
        names: { plural: "widgets", singular: "widget", kind: "Widget", listKind: "WidgetList" },
        versions: [
          {
            name: "v1",
            served: true,
            storage: true,
            additionalPrinterColumns: [
              { name: "Phase", type: "string", jsonPath: ".status.phase" },
              { name: "Replicas", type: "integer", jsonPath: ".spec.replicas" },
              { name: "Ready", type: "string", jsonPath: '.status.conditions[?(@.type=="Ready")].status' },
              { name: "Enabled", type: "boolean", jsonPath: ".spec.enabled" },
              { name: "Started", type: "date", jsonPath: ".status.startedAt" },
              { name: "Age", type: "date", jsonPath: ".metadata.creationTimestamp" },
            ],
          },
        ],
      },
    },
  ]);
  const widget = (name, extra) => ({ apiVersion: "example.com/v1", kind: "Widget", metadata: { name, namespace: "default", creationTimestamp: ago(86_400_000) }, ...extra });
  await loadWest([
    widget("alpha", { spec: { replicas: 3, enabled: true }, status: { phase: "Running", startedAt: ago(3 * 3_600_000 + 60_000), conditions: [{ type: "Ready", status: "True" }] } }),
    widget("beta", { spec: { replicas: 12, enabled: false }, status: { phase: "Degraded", startedAt: ago(600_000), conditions: [{ type: "Ready", status: "False" }] } }),
    widget("bare", { spec: {} }),
  ]);

  const page = await env.browser.open(`${env.app.origin}/explore/east-token,west-token?path=${encodeURIComponent("/example.com/v1/Widget")}#key=${env.app.key}`);
  await page.setViewportSize({ width: 1400, height: 400 });
  const list = page.locator("[data-tab]:not([hidden]) [data-testid=resource-list]");
  await list.getByTestId("row-count").filter({ hasText: "3 Widgets" }).waitFor();
  await list.locator('[data-testid=connection-indicator][data-state="connected"]').waitFor();

  const titles = (await list.locator("[role=columnheader]").allTextContents()).map((t) => t.replace(/[↑↓]$/, "").trim());
  assert.deepEqual(titles, ["Context", "Namespace", "Name", "Phase", "Replicas", "Ready", "Enabled", "Started", "Age"]);
  const rows = {};
  for (const row of await list.locator("[role=row]:has([role=cell])").all()) {
    const cells = await row.locator("[role=cell]").allTextContents();
    rows[cells[2]] = Object.fromEntries(titles.map((t, i) => [t, cells[i]]));
  }
  assert.deepEqual(Object.keys(rows).sort(), ["alpha", "bare", "beta"]);
  assert.ok(Object.values(rows).every((r) => r.Context === "west-token"));
  assert.deepEqual(rows.alpha, { Context: "west-token", Namespace: "default", Name: "alpha", Phase: "Running", Replicas: "3", Ready: "True", Enabled: "Yes", Started: "3h 1m", Age: "1d" });
  assert.deepEqual([rows.bare.Phase, rows.bare.Replicas, rows.bare.Ready, rows.bare.Enabled, rows.bare.Started], ["-", "-", "-", "-", "-"]);
  await page.screenshot({ path: join(SCREENSHOTS, "columns-widgets-two-contexts.png") });
  await page.close();
});

test("a kind in v1 on east and v2 on west: each version's list over both contexts with that version's columns", async () => {
  const gadgets = (version, column) => ({
    apiVersion: "apiextensions.k8s.io/v1",
    kind: "CustomResourceDefinition",
    metadata: { name: "gadgets.example.com" },
    spec: {
      group: "example.com",
      scope: "Namespaced",
      names: { plural: "gadgets", singular: "gadget", kind: "Gadget", listKind: "GadgetList" },
      versions: [{ name: version, served: true, storage: true, additionalPrinterColumns: [column] }],
    },
  });
  const gadget = (version, name, spec) => ({ apiVersion: `example.com/${version}`, kind: "Gadget", metadata: { name, namespace: "default", creationTimestamp: ago(60_000) }, spec });
  await env.clusters.east.control("POST", "/_fake/objects", [gadgets("v1", { name: "Size", type: "integer", jsonPath: ".spec.size" })]);
  await env.clusters.east.control("POST", "/_fake/objects", [gadget("v1", "small", { size: 2 })]);
  await loadWest([gadgets("v2", { name: "Colour", type: "string", jsonPath: ".spec.colour" })]);
  await loadWest([gadget("v2", "red", { colour: "red" })]);

  for (const [version, column, name, value] of [
    ["v1", "Size", "small", "2"],
    ["v2", "Colour", "red", "red"],
  ]) {
    const page = await env.browser.open(`${env.app.origin}/explore/east-token,west-token?path=${encodeURIComponent(`/example.com/${version}/Gadget`)}#key=${env.app.key}`);
    await page.setViewportSize({ width: 1400, height: 400 });
    const list = page.locator("[data-tab]:not([hidden]) [data-testid=resource-list]");
    await list.getByTestId("row-count").filter({ hasText: "1 Gadget" }).waitFor();
    const titles = (await list.locator("[role=columnheader]").allTextContents()).map((t) => t.replace(/[↑↓]$/, "").trim());
    assert.deepEqual(titles, ["Context", "Namespace", "Name", column, "Age"], version);
    const cells = await list.locator("[role=row]:has([role=cell])").first().locator("[role=cell]").allTextContents();
    assert.deepEqual([cells[2], cells[3]], [name, value], version);
    await page.close();
  }
});
