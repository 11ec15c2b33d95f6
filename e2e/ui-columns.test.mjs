// The columns of the lists: fixed descriptors of built-in kinds, printer
// columns of custom kinds, the built-in kinds' own column sets, status colours.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { calls, recordCalls, useApp } from "./harness.mjs";

const env = useApp({ cluster: true });
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const meta = (name, namespace, extra = {}) => ({ name, ...(namespace ? { namespace } : {}), creationTimestamp: ago(3_600_000), ...extra });

const at = (contexts, path) => `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const headers = (page) => page.locator("[data-tab]:not([hidden]) [role=columnheader]").allTextContents();

const rowNamed = (page, name) =>
  page
    .locator("[data-tab]:not([hidden]) [data-testid=resource-table] [role=row]", {
      has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
    })
    .first();

// The text of each cell of the row whose Name is `name`, by column title.
async function rowByName(page, name) {
  const row = rowNamed(page, name);
  await row.waitFor();
  const titles = (await headers(page)).map((t) => t.replace(/[↑↓]$/, "").trim());
  const cells = await row.locator("[role=cell]").allTextContents();
  return Object.fromEntries(titles.map((t, i) => [t, cells[i]]));
}

async function open(contexts, path) {
  const page = await env.browser.open(at(contexts, path));
  await page.setViewportSize({ width: 1600, height: 700 });
  return page;
}

test("fixed descriptors: subjects by kind, the default class annotation, a lease's renewal as an age, pod templates", async () => {
  await control("POST", "/_fake/resources", { version: "v1", kind: "PodTemplate", plural: "podtemplates", namespaced: true });
  await load(
    {
      apiVersion: "rbac.authorization.k8s.io/v1",
      kind: "RoleBinding",
      metadata: meta("readers", "default"),
      roleRef: { apiGroup: "rbac.authorization.k8s.io", kind: "ClusterRole", name: "view" },
      subjects: [
        { kind: "User", name: "alice" },
        { kind: "Group", name: "devs" },
        { kind: "ServiceAccount", name: "ci", namespace: "default" },
      ],
    },
    {
      apiVersion: "storage.k8s.io/v1",
      kind: "StorageClass",
      metadata: meta("standard", "", { annotations: { "storageclass.kubernetes.io/is-default-class": "true" } }),
      provisioner: "example.com/disk",
      reclaimPolicy: "Delete",
      volumeBindingMode: "Immediate",
      allowVolumeExpansion: true,
    },
    { apiVersion: "storage.k8s.io/v1", kind: "StorageClass", metadata: meta("slow"), provisioner: "example.com/hdd", allowVolumeExpansion: false },
    { apiVersion: "coordination.k8s.io/v1", kind: "Lease", metadata: meta("leader", "default"), spec: { holderIdentity: "node-7", renewTime: ago(5 * 60_000 + 2000) } },
    {
      apiVersion: "v1",
      kind: "PodTemplate",
      metadata: meta("web-template", "default"),
      template: {
        metadata: { labels: { app: "web", tier: "fe" } },
        spec: { containers: [{ name: "app", image: "nginx:1.27" }, { name: "sidecar", image: "busybox:1" }] },
      },
    },
  );

  let page = await open("fake-token", "/rbac.authorization.k8s.io/v1/RoleBinding");
  const binding = await rowByName(page, "readers");
  assert.deepEqual(
    { role: binding.Role, users: binding.Users, groups: binding.Groups, sa: binding["Service Accounts"] },
    { role: "view", users: "alice", groups: "devs", sa: "ci" },
  );
  await page.screenshot({ path: join(SCREENSHOTS, "columns-rolebindings.png") });
  await page.close();

  page = await open("fake-token", "/storage.k8s.io/v1/StorageClass");
  const standard = await rowByName(page, "standard");
  const slow = await rowByName(page, "slow");
  assert.equal(standard.Default, "true");
  assert.equal(standard["Allow Volume Expansion"], "Yes");
  assert.equal(slow["Allow Volume Expansion"], "No");
  assert.equal(slow.Default, "-");
  assert.ok(!(await headers(page)).includes("Namespace"), "a cluster-scoped kind has no Namespace column");
  await page.screenshot({ path: join(SCREENSHOTS, "columns-storageclasses.png") });
  await page.close();

  page = await open("fake-token", "/coordination.k8s.io/v1/Lease");
  const lease = await rowByName(page, "leader");
  assert.equal(lease.Holder, "node-7");
  assert.equal(lease["Last Renew"], "5m");
  await page.close();

  page = await open("fake-token", "/v1/PodTemplate");
  const template = await rowByName(page, "web-template");
  assert.deepEqual(
    [template.Containers, template.Images, template["Pod Labels"]],
    ["app, sidecar", "nginx:1.27, busybox:1", "app=web, tier=fe"],
  );
  await page.close();
});

function definition(plural, kind, columns, scope = "Namespaced") {
  return {
    apiVersion: "apiextensions.k8s.io/v1",
    kind: "CustomResourceDefinition",
    metadata: meta(`${plural}.example.com`),
    spec: {
      group: "example.com",
      scope,
      names: { plural, singular: kind.toLowerCase(), kind, listKind: `${kind}List` },
      versions: [
        {
          name: "v1",
          served: true,
          storage: true,
          schema: { openAPIV3Schema: { type: "object", "x-kubernetes-preserve-unknown-fields": true } },
          additionalPrinterColumns: columns,
        },
      ],
    },
  };
}

const WIDGET_COLUMNS = [
  { name: "Phase", type: "string", jsonPath: ".status.phase" },
  { name: "Replicas", type: "integer", jsonPath: ".spec.replicas" },
  { name: "Ready", type: "string", jsonPath: '.status.conditions[?(@.type=="Ready")].status' },
  { name: "Enabled", type: "boolean", jsonPath: ".spec.enabled" },
  { name: "Started", type: "date", jsonPath: ".status.startedAt" },
  { name: "Age", type: "date", jsonPath: ".metadata.creationTimestamp" },
];

const widget = (name, namespace, extra = {}) => ({ apiVersion: "example.com/v1", kind: "Widget", metadata: meta(name, namespace), ...extra });

test("a script in a definition's column is never run: the cell stays empty and the failure is logged", async () => {
  const jsonPath = ".spec[?(@.constructor.constructor('document.title=\"x\"')())]";
  await load(definition("traps", "Trap", [{ name: "Bad", type: "string", jsonPath }, { name: "Size", type: "integer", jsonPath: ".spec.size" }]));
  await load({ apiVersion: "example.com/v1", kind: "Trap", metadata: meta("t1", "default"), spec: { size: 4, x: { y: 1 } } });
  await recordCalls(env.browser);
  const page = await open("fake-token", "/example.com/v1/Trap");
  const row = await rowByName(page, "t1");
  assert.equal(row.Bad, "");
  assert.equal(row.Size, "4");
  assert.equal(await page.title(), "Traps — fake-token");
  const lines = (await calls(page, "plugin:log|log")).map((c) => c.args.message);
  assert.ok(lines.includes(`failed to get value for column Bad using jsonPath ${jsonPath}.`), lines.join("\n"));
  await page.close();
});

test("a custom kind's printer columns, its empty state with the definition's link, and an unknown kind", async () => {
  await load(definition("widgets", "Widget", WIDGET_COLUMNS), definition("sprockets", "Sprocket", []));
  await load(
    widget("alpha", "default", {
      spec: { replicas: 3, enabled: true },
      status: { phase: "Running", startedAt: ago(2 * 3_600_000 + 5000), conditions: [{ type: "Synced", status: "False" }, { type: "Ready", status: "True" }] },
    }),
    widget("bare", "default", { spec: { enabled: false } }),
  );
  let page = await open("fake-token", "/example.com/v1/Widget");
  const alpha = await rowByName(page, "alpha");
  assert.deepEqual(
    (await headers(page)).map((t) => t.replace(/[↑↓]$/, "").trim()),
    ["Namespace", "Name", "Phase", "Replicas", "Ready", "Enabled", "Started", "Age"],
  );
  assert.deepEqual([alpha.Phase, alpha.Replicas, alpha.Ready, alpha.Enabled, alpha.Started], ["Running", "3", "True", "Yes", "2h"]);
  const bare = await rowByName(page, "bare");
  assert.deepEqual([bare.Phase, bare.Replicas, bare.Ready, bare.Enabled, bare.Started], ["-", "-", "-", "No", "-"]);
  await page.close();

  page = await open("fake-token", "/example.com/v1/Sprocket");
  await page.getByText("No Sprockets").waitFor();
  const link = page.getByRole("link", { name: "View Resource Definition" });
  assert.equal(await link.getAttribute("href"), "/apiextensions.k8s.io/v1/CustomResourceDefinition/fake-token/sprockets.example.com");
  await page.close();

  page = await open("fake-token", "/example.com/v9/Gadget");
  const notFound = page.getByTestId("kind-not-found");
  await notFound.getByText("Not Found").waitFor();
  assert.match(await notFound.textContent(), /Gadget.*example\.com\/v9/);
  await page.close();
});

const statusColor = (page, name) => rowNamed(page, name).locator("[data-status-color]").getAttribute("data-status-color");

test("built-in kinds: the Pod list's headers in order, Nodes without Namespace, Namespaces in their colours", async () => {
  await load(
    { apiVersion: "v1", kind: "Pod", metadata: meta("web-0", "default"), spec: { containers: [{ name: "app", image: "nginx" }] }, status: { phase: "Running" } },
    { apiVersion: "v1", kind: "Node", metadata: meta("node-1"), status: { conditions: [{ type: "Ready", status: "True" }] } },
    { apiVersion: "v1", kind: "Namespace", metadata: meta("shop"), status: { phase: "Active" } },
    { apiVersion: "v1", kind: "Namespace", metadata: meta("leaving", "", { deletionTimestamp: ago(1000), finalizers: ["kubernetes"] }), status: { phase: "Terminating" } },
  );

  let page = await open("fake-token,fake-cert", "/v1/Pod");
  await rowByName(page, "web-0");
  assert.deepEqual(
    (await headers(page)).map((t) => t.replace(/[↑↓]$/, "").trim()),
    ["Context", "Namespace", "Name", "Ready", "Status", "CPU Usage", "Memory Usage", "Restarts", "Last Restart", "Last Restart Reason", "Node", "Controller", "Pod IP", "Age"],
  );
  await page.setViewportSize({ width: 2600, height: 400 });
  await page.screenshot({ path: join(SCREENSHOTS, "columns-pod-header.png") });
  await page.close();

  page = await open("fake-token", "/v1/Node");
  const node = await rowByName(page, "node-1");
  assert.equal(node.Status, "Ready");
  assert.equal(await statusColor(page, "node-1"), "success");
  assert.ok(!(await headers(page)).includes("Namespace"));
  await page.close();

  page = await open("fake-token", "/v1/Namespace");
  assert.equal((await rowByName(page, "shop")).Status, "Active");
  assert.equal((await rowByName(page, "leaving")).Status, "Terminating");
  assert.equal(await statusColor(page, "shop"), "success");
  assert.equal(await statusColor(page, "leaving"), "info");
  const colour = (name) => rowNamed(page, name).locator("[data-status-color]").evaluate((el) => getComputedStyle(el).color);
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((s) => document.documentElement.dataset.theme === s, scheme);
    assert.notEqual(await colour("shop"), await colour("leaving"), `${scheme}: the two statuses differ in colour`);
    await page.screenshot({ path: join(SCREENSHOTS, `columns-namespaces-${scheme}.png`) });
  }
  await page.close();
});
