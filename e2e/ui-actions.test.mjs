// Object actions in the browser: the delete, scale and restart dialogs from
// pages, rows and selections, and the create dialog, with the requests read
// from the fake's journal.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { screenshotThemes, useApp } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const BOTH = "fake-token%2Cfake-cert";
const at = (path, contexts = "fake-token", query = "") =>
  `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}${query}#key=${env.app.key}`;

async function journal(filter) {
  return (await control("GET", "/_fake/journal")).filter(filter);
}

function deployment(namespace, name, replicas = 3) {
  return {
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { namespace, name },
    spec: {
      replicas,
      selector: { matchLabels: { app: name } },
      template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "nginx" }] } },
    },
  };
}

const dialog = (page) => page.getByRole("dialog");
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title}$`) });
const description = (page, text) => page.getByTestId("notification-description").filter({ hasText: text });
const row = (page, context, name) =>
  page.locator("[role=row][data-row]").filter({ has: page.locator(`[role=cell][data-column=name]`, { hasText: new RegExp(`^${name}$`) }) })
    .filter({ has: page.locator(`[role=cell][data-column=context]`, { hasText: new RegExp(`^${context}$`) }) });

test("a deployment page's Delete orphans its pods on request; a pod's offers no orphan; Ctrl+Backspace in the editor deletes a word", async () => {
  await mkdir(SHOTS, { recursive: true });
  await load(deployment("default", "web"), { apiVersion: "v1", kind: "Pod", metadata: { namespace: "default", name: "solo" }, spec: { containers: [{ name: "c", image: "busybox" }] } });
  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/web"));
  await page.getByTestId("detail-header").waitFor();

  // The YAML editor keeps the keys that delete a word.
  await page.keyboard.press("e");
  await page.locator("[data-testid=yaml-editor] .view-lines").waitFor();
  await page.getByTestId("action-bar").getByRole("button", { name: "Edit" }).click();
  await page.locator("[data-testid=yaml-tab][data-mode=edit]").waitFor();
  await page.locator("[data-testid=yaml-editor] .view-lines").getByText("replicas").first().click();
  await page.keyboard.press("End");
  await page.keyboard.type(" scratchword");
  const text = () => page.evaluate(() => document.querySelector("[data-testid=yaml-editor] .view-lines").innerText.replace(/\u00a0/g, " "));
  await page.waitForFunction(() => document.querySelector("[data-testid=yaml-editor] .view-lines").innerText.includes("scratchword"));
  await page.keyboard.press("Control+Backspace");
  await page.waitForFunction(() => !document.querySelector("[data-testid=yaml-editor] .view-lines").innerText.includes("scratchword"));
  assert.equal(await dialog(page).count(), 0, await text());
  await page.keyboard.press("Escape");
  await page.evaluate(() => document.activeElement?.blur());

  await page.getByTestId("action-bar").getByRole("button", { name: "Delete" }).click();
  await dialog(page).getByText("Are you sure you want to delete this Deployment?").waitFor();
  await dialog(page).getByRole("button", { name: "Advanced Settings" }).click();
  await dialog(page).getByText("Orphan dependents (--cascade=orphan)").click();
  await screenshotThemes(page, SHOTS, "actions-delete-advanced");
  await page.keyboard.press("Control+Enter");
  await description(page, "Deployment default/web is marked for background deletion.").waitFor();
  await page.locator("[data-testid=resource-list][data-list-id]").filter({ hasText: "" }).first().waitFor();
  assert.match(await page.locator("[data-tab]:not([hidden]) [data-testid=resource-list]").getAttribute("data-list-id"), /Deployment/);
  const deletes = await journal((e) => e.method === "DELETE" && e.path === "/apis/apps/v1/namespaces/default/deployments/web");
  assert.equal(deletes.length, 1);
  assert.equal(JSON.parse(deletes[0].body).propagationPolicy, "Orphan");

  const pod = await env.browser.open(at("/v1/Pod/fake-token/default/solo"));
  await pod.getByTestId("detail-header").waitFor();
  await pod.keyboard.press("Control+Backspace");
  await dialog(pod).getByText("Are you sure you want to delete this Pod?").waitFor();
  assert.equal(await dialog(pod).getByText("Advanced Settings").count(), 0);
  await dialog(pod).getByRole("button", { name: "Delete" }).click();
  await description(pod, "Pod default/solo is marked for background deletion.").waitFor();
  const podDeletes = await journal((e) => e.method === "DELETE" && e.path === "/api/v1/namespaces/default/pods/solo");
  assert.equal(podDeletes.length, 1);
  assert.notEqual(JSON.parse(podDeletes[0].body).propagationPolicy, "Orphan");
  await pod.close();
  await page.close();
});

test("delete-all over two contexts: one refused, one Delete Failed, then Partially Successful", async () => {
  await load(deployment("multi", "alpha"), deployment("multi", "beta"));
  await control("POST", "/_fake/faults", { path: "/apis/apps/v1/namespaces/multi/deployments/beta", method: "DELETE", user: "cert", status: 403, message: "beta is protected" });
  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at("/apps/v1/Deployment", BOTH, "&namespaces=multi"));
  await row(page, "fake-token", "alpha").waitFor();
  await row(page, "fake-cert", "beta").waitFor();
  await row(page, "fake-token", "alpha").click();
  await row(page, "fake-token", "alpha").click({ button: "right" });
  await page.getByTestId("context-menu").waitFor();
  await screenshotThemes(page, SHOTS, "actions-row-menu");
  const labels = await page.getByTestId("context-menu").locator("[role=menuitem] > span.flex-1").allTextContents();
  assert.deepEqual(labels, ["Logs", "Scale", "Restart", "Port Forward", "Open", "Open in New Tab", "Open in New Window", "Add to Favorites", "View YAML", "Delete"]);
  await page.keyboard.press("Escape");
  await row(page, "fake-cert", "beta").click({ modifiers: ["Control"] });
  await row(page, "fake-cert", "beta").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Delete" }).click();
  await dialog(page).getByRole("heading", { name: "Delete 2 deployments" }).waitFor();
  await dialog(page).getByText("2 contexts").waitFor();
  await dialog(page).getByText("Immediately remove these resource bypassing graceful deletion").waitFor();
  await screenshotThemes(page, SHOTS, "actions-delete-all");
  await dialog(page).getByRole("button", { name: "Delete" }).click();
  await notice(page, "Partially Successful").waitFor();
  await description(page, "1 of 2 deployments will be deleted in the background.").waitFor();
  assert.equal(await notice(page, "Delete Failed").count(), 1);
  assert.equal(await dialog(page).count(), 0);
  const deletes = await journal((e) => e.method === "DELETE");
  assert.deepEqual(deletes.map((e) => `${e.user} ${e.path.split("/").pop()} ${e.status}`).sort(), ["fake-cert beta 403", "fake-token alpha 200"]);
  await control("DELETE", "/_fake/faults");
  await page.close();
});

test("scale with an autoscaler a ScaledObject owns: the notice and its link, + twice, Ctrl+Enter; restart patches the template", async () => {
  await load(deployment("scaled", "web"), {
    apiVersion: "autoscaling/v2",
    kind: "HorizontalPodAutoscaler",
    metadata: { namespace: "scaled", name: "keda-hpa-web", ownerReferences: [{ apiVersion: "keda.sh/v1alpha1", kind: "ScaledObject", name: "web-so", uid: "u-so", controller: true }] },
    spec: { scaleTargetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" }, minReplicas: 1, maxReplicas: 10 },
  });
  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at("/apps/v1/Deployment", "fake-token", "&namespaces=scaled"));
  await row(page, "fake-token", "web").or(page.locator("[role=row][data-row]").filter({ hasText: "web" })).first().click();
  await page.keyboard.press("s");
  await dialog(page).getByText("How many replicas do you need?").waitFor();
  await dialog(page).getByTestId("hpa-notice").getByRole("link", { name: "ScaledObject: web-so" }).waitFor();
  assert.match(await dialog(page).getByTestId("hpa-notice").innerText(), /This Deployment is being scaled by ScaledObject: web-so/);
  await dialog(page).getByRole("button", { name: "Increase" }).click();
  await dialog(page).getByRole("button", { name: "Increase" }).click();
  assert.equal(await dialog(page).getByTestId("replica-change").innerText(), "3 → 5 replicas");
  await screenshotThemes(page, SHOTS, "actions-scale-hpa");
  await page.keyboard.press("Control+Enter");
  await description(page, "Deployment scaled/web scaled to 5 replicas.").waitFor();
  const scales = await journal((e) => e.method === "PATCH" && e.path === "/apis/apps/v1/namespaces/scaled/deployments/web/scale");
  assert.equal(scales.length, 1);
  assert.equal(JSON.parse(scales[0].body).spec.replicas, 5);

  await page.locator("[role=row][data-row]").filter({ hasText: "web" }).first().click();
  await page.keyboard.press("r");
  await dialog(page).getByText("Existing pods will be replaced by new pods with the same spec.").waitFor();
  await page.keyboard.press("Control+Enter");
  await description(page, "Pods will be recreated shortly.").waitFor();
  const patches = await journal((e) => e.method === "PATCH" && e.path === "/apis/apps/v1/namespaces/scaled/deployments/web");
  assert.equal(patches.length, 1);
  assert.match(patches[0].contentType, /merge-patch/);
  const stamp = JSON.parse(patches[0].body).spec.template.metadata.annotations["kubectl.kubernetes.io/restartedAt"];
  assert.equal(new Date(stamp).toISOString(), stamp);
  await page.close();
});

// Drops a file on the create dialog's editor, as a file manager would.
async function drop(page, name, text, { leaveOver = false } = {}) {
  await page.evaluate(
    ([name, text, leaveOver]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], name, { type: "text/plain" }));
      const el = document.querySelector("[data-testid=create-editor]");
      const send = (type) => el.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      send("dragenter");
      send("dragover");
      if (!leaveOver) send("drop");
    },
    [name, text, leaveOver],
  );
}

const createText = (page) =>
  page.evaluate(() => document.querySelector("[data-testid=create-yaml] .view-lines")?.innerText.replace(/\u00a0/g, " ") ?? "");
const waitForCreateText = (page, text, present = true) =>
  page.waitForFunction(
    ([text, present]) =>
      (document.querySelector("[data-testid=create-yaml] .view-lines")?.innerText.replace(/\u00a0/g, " ") ?? "").includes(text) === present,
    [text, present],
  );

test("create: the list's kind's template, a dropped file of three documents with a broken one, a .txt file, a missing namespace", async () => {
  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at("/apps/v1/Deployment"));
  await page.getByTestId("resource-list").waitFor();
  await page.keyboard.press("Control+Shift+C");
  await dialog(page).getByRole("heading", { name: "Create Resource" }).waitFor();
  await waitForCreateText(page, "kind: Deployment");

  await drop(page, "notes.txt", "hello");
  await notice(page, "Invalid File").waitFor();

  await drop(page, "three.yaml", "", { leaveOver: true });
  await dialog(page).getByTestId("drop-overlay").getByText("Drop YAML file here").waitFor();
  await screenshotThemes(page, SHOTS, "actions-create-drop");
  const three = [
    "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: first\n  namespace: default\ndata:\n  a: '1'",
    "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: [second",
    "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: third\n  namespace: default",
  ].join("\n---\n");
  await drop(page, "three.YAML", three);
  await waitForCreateText(page, "third");
  await page.keyboard.press("Control+Enter");
  await notice(page, "Invalid YAML").waitFor();
  await description(page, "ConfigMap default/third created successfully.").waitFor();
  await waitForCreateText(page, "third", false);
  const left = await createText(page);
  assert.match(left, /name: \[second/);
  assert.doesNotMatch(left, /first/);
  assert.equal(await dialog(page).count(), 1);
  const posts = await journal((e) => e.method === "POST" && e.path === "/api/v1/namespaces/default/configmaps");
  assert.deepEqual(posts.map((p) => JSON.parse(p.body).metadata.name), ["first", "third"]);

  await drop(page, "bare.yml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: bare\n");
  await waitForCreateText(page, "bare");
  await dialog(page).getByRole("button", { name: "Apply" }).click();
  await notice(page, "Missing Namespace").waitFor();
  await description(page, "ConfigMap bare requires a namespace.").waitFor();
  // A built-in kind goes to the collection of every namespace, which refuses a create.
  const bare = await journal((e) => e.method === "POST" && e.body?.includes("bare"));
  assert.deepEqual(bare.map((e) => [e.path, e.status]), [["/api/v1/configmaps", 405]]);
  await page.keyboard.press("Escape");
  await page.close();
});

test("two selected rows compare through the compare path with both objects' keys", async () => {
  await load(deployment("pair", "one"), deployment("pair", "two"));
  const page = await env.browser.open(at("/apps/v1/Deployment", "fake-token", "&namespaces=pair"));
  const rows = page.locator("[role=row][data-row]");
  await rows.filter({ hasText: "two" }).waitFor();
  await rows.filter({ hasText: "one" }).click();
  await rows.filter({ hasText: "two" }).click({ modifiers: ["Control"] });
  await rows.filter({ hasText: "two" }).click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Compare" }).click();
  // Each side shows what its keys name: context, kind, namespace and name in
  // its header, and (by apiVersion) the object's own text in the diff.
  const view = page.locator("[data-tab]:not([hidden]) [data-testid=compare-view]");
  for (const [side, name] of [["1", "one"], ["2", "two"]]) {
    const header = view.getByTestId(`compare-header-${side}`);
    await header.getByRole("link", { name }).waitFor();
    assert.equal(await header.innerText().then((t) => t.replace(/\s+/g, " ").trim()), `fake-token Deployment pair/ ${name}`);
  }
  await page.waitForFunction(() =>
    ["original", "modified"].every((side) => document.querySelector(`[data-testid=compare-diff] .editor.${side} .view-lines`)?.textContent.includes("replicas")),
  );
  await page.close();
});
