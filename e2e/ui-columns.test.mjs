// The columns of the lists: fixed descriptors of built-in kinds, printer
// columns of custom kinds, the built-in kinds' own column sets, status colours.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { request } from "node:https";
import { join } from "node:path";
import { test } from "node:test";

import { useApp } from "./harness.mjs";

const env = useApp({ cluster: true });
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");

// The fake's control endpoint, reached with the token its kubeconfig gives.
async function control(method, path, body) {
  const text = await readFile(env.cluster.kubeconfig, "utf8");
  const ca = Buffer.from(/certificate-authority-data: (\S+)/.exec(text)[1], "base64");
  const token = /- name: fake-token\n  user:\n    token: (\S+)/.exec(text)[1];
  const payload = body === undefined ? "" : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = request(
      `${env.cluster.url}${path}`,
      { method, ca, headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, timeout: 10_000 },
      (res) => {
        let data = "";
        res.on("data", (d) => (data += d));
        res.on("end", () => (res.statusCode === 200 ? resolve(data ? JSON.parse(data) : null) : reject(new Error(`${path}: ${res.statusCode} ${data}`))));
      },
    );
    req.on("timeout", () => req.destroy(new Error(`${path}: no answer`)));
    req.on("error", reject);
    req.end(payload);
  });
}

const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const meta = (name, namespace, extra = {}) => ({ name, ...(namespace ? { namespace } : {}), creationTimestamp: ago(3_600_000), ...extra });

const at = (contexts, path) => `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const headers = (page) => page.locator("[data-tab]:not([hidden]) [role=columnheader]").allTextContents();

// The text of each cell of the row whose Name is `name`, by column title.
async function rowByName(page, name) {
  const table = page.locator("[data-tab]:not([hidden]) [data-testid=resource-table]");
  const row = table.locator("[role=row]", { has: page.locator(`[role=cell][data-column=name]`, { hasText: new RegExp(`^${name}$`) }) }).first();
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
