// ScaledObject and VerticalPodAutoscaler views in the browser against the
// fake: the range dialog from a row, the recommendation under a LimitRange
// with the running pods out of range, the update-mode dialog, and a page
// whose LimitRanges cannot be read.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { screenshotThemes, useApp } from "./harness.mjs";
import { kedaCrds } from "./fixtures/crds/keda.mjs";
import { vpaCrds } from "./fixtures/crds/vpa.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
let definitions;
const load = async (...objects) => {
  await (definitions ??= control("POST", "/_fake/objects", [...kedaCrds, ...vpaCrds]));
  return control("POST", "/_fake/objects", objects);
};
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rowNamed = (page, name) =>
  page.locator("[role=row][data-row]").filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
const menu = (page) => page.getByTestId("context-menu");

before(() => mkdir(SHOTS, { recursive: true }));

const namespace = (name) => ({ apiVersion: "v1", kind: "Namespace", metadata: { name } });
const cpu = (request, limit) => ({ requests: { cpu: request, memory: "128Mi" }, ...(limit ? { limits: { cpu: limit } } : {}) });

function deployment(ns, name) {
  return {
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { namespace: ns, name },
    spec: {
      replicas: 3,
      selector: { matchLabels: { app: name } },
      template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "nginx", resources: cpu("100m", "200m") }] } },
    },
    status: { replicas: 3 },
  };
}

const pod = (ns, name, app, request) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: ns, name, labels: { app } },
  spec: { containers: [{ name: "app", image: "nginx", resources: cpu(request, "2") }] },
  status: { phase: "Running" },
});

const vpa = (ns, name, target, extra = {}) => ({
  apiVersion: "autoscaling.k8s.io/v1",
  kind: "VerticalPodAutoscaler",
  metadata: { namespace: ns, name },
  spec: { targetRef: { apiVersion: "apps/v1", kind: "Deployment", name: target }, ...extra },
  status: {
    conditions: [{ type: "RecommendationProvided", status: "True" }],
    recommendation: {
      containerRecommendations: [
        { containerName: "app", target: { cpu: "50m", memory: "128Mi" }, lowerBound: { cpu: "40m", memory: "64Mi" }, upperBound: { cpu: "500m", memory: "256Mi" }, uncappedTarget: { cpu: "50m", memory: "128Mi" } },
      ],
    },
  },
});

test("a ScaledObject's row menu scales its replica range", async () => {
  const ns = "keda";
  await load(namespace(ns), deployment(ns, "worker"), {
    apiVersion: "keda.sh/v1alpha1",
    kind: "ScaledObject",
    metadata: { namespace: ns, name: "worker-so" },
    spec: { scaleTargetRef: { name: "worker" }, minReplicaCount: 1, maxReplicaCount: 10, triggers: [{ type: "cpu", metadata: { value: "60" } }, { type: "cron", metadata: { timezone: "UTC" } }] },
    status: { hpaName: "keda-hpa-worker-so" },
  });
  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at(`/keda.sh/v1alpha1/ScaledObject?namespaces=${ns}`));
  const row = rowNamed(page, "worker-so");
  await row.waitFor();
  assert.equal(await row.locator("[role=cell][data-column=target]").innerText(), "Deployment: worker");
  assert.equal(await row.locator("[role=cell][data-column=minMax]").innerText(), "1 / 10");
  assert.equal(await row.locator("[role=cell][data-column=triggers]").innerText(), "cpu, cron");
  await shoot(page, "ext-scaledobject-list");

  await row.click({ button: "right" });
  const labels = await menu(page).locator("[role=menuitem] > span.flex-1").allTextContents();
  assert.deepEqual(labels, ["Scale", "Open", "Open in New Tab", "Open in New Window", "Add to Favorites", "View YAML", "Delete"]);
  await menu(page).getByRole("menuitem", { name: "Scale" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByLabel("Min").fill("2");
  await dialog.getByLabel("Max").fill("5");
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await dialog.waitFor({ state: "detached" });
  const patches = await journal((e) => e.method === "PATCH" && e.path === `/apis/keda.sh/v1alpha1/namespaces/${ns}/scaledobjects/worker-so`);
  assert.equal(patches.length, 1);
  assert.deepEqual(JSON.parse(patches[0].body), { spec: { minReplicaCount: 2, maxReplicaCount: 5 } });
  await page.close();

  const so = await env.browser.open(at(`/keda.sh/v1alpha1/ScaledObject/fake-token/${ns}/worker-so`));
  await so.getByTestId("overview").waitFor();
  await so.getByTestId("target-pods").filter({ hasText: "Pods: 3" }).waitFor();
  await so.getByText("Trigger: cron").waitFor();
  await so.getByText("timezone").waitFor();
  const hpa = so.locator("[data-field='Horizontal Pod Autoscaler']").getByRole("link", { name: "keda-hpa-worker-so" });
  assert.equal(await hpa.getAttribute("href"), `/autoscaling/v2/HorizontalPodAutoscaler/fake-token/${ns}/keda-hpa-worker-so`);
  await shoot(so, "ext-scaledobject-page");
  await so.close();
});

test("a VPA's target raised by a LimitRange, the pods out of range in words, and the update mode changed", async () => {
  const ns = "vpa";
  await load(
    namespace(ns),
    deployment(ns, "web"),
    pod(ns, "web-a", "web", "250m"),
    pod(ns, "web-b", "web", "300m"),
    pod(ns, "web-c", "web", "100m"),
    { apiVersion: "v1", kind: "LimitRange", metadata: { namespace: ns, name: "floor" }, spec: { limits: [{ type: "Container", min: { cpu: "200m" } }] } },
    vpa(ns, "web-vpa", "web", { resourcePolicy: { containerPolicies: [{ containerName: "*", maxAllowed: { cpu: "2" } }] } }),
  );
  const list = await env.browser.open(at(`/autoscaling.k8s.io/v1/VerticalPodAutoscaler?namespaces=${ns}`));
  const row = rowNamed(list, "web-vpa");
  await row.waitFor();
  assert.equal(await row.locator("[role=cell][data-column=status]").innerText(), "Provided");
  assert.equal(await row.locator("[role=cell][data-column=mode]").innerText(), "Auto");
  assert.equal(await row.locator("[role=cell][data-column=cpu]").innerText(), "50m");
  assert.equal(await row.locator("[role=cell][data-column=mode] [data-tip]").getAttribute("data-tip"), "Same as Recreate today. This is the default when no mode is set.");
  await shoot(list, "ext-vpa-list");
  await row.click({ button: "right" });
  const labels = await menu(list).locator("[role=menuitem] > span.flex-1").allTextContents();
  assert.deepEqual(labels, ["Open", "Open in New Tab", "Open in New Window", "Change Update Mode", "Add to Favorites", "View YAML", "Delete"]);
  await list.close();

  await control("DELETE", "/_fake/journal");
  const page = await env.browser.open(at(`/autoscaling.k8s.io/v1/VerticalPodAutoscaler/fake-token/${ns}/web-vpa`));
  const table = page.getByTestId("recommendation-table");
  const target = table.locator("[data-row=Target] td").first();
  await target.getByText("LimitRange").waitFor();
  assert.match(await target.innerText(), /^200m\s+LimitRange$/);
  await page.getByTestId("vpa-summary").getByText("1 of 3 running pods is outside the recommended range, so VPA will evict it to apply it.").waitFor();
  assert.equal(await page.getByTestId("out-of-range").allInnerTexts().then((t) => t.join("|")), "100m ↓");
  assert.equal((await page.getByTestId("running-pod").allInnerTexts()).length, 3);
  await page.getByTestId("container-policies").getByText("* (all other containers)").waitFor();
  assert.equal((await journal((e) => e.method === "GET" && e.path === `/api/v1/namespaces/${ns}/limitranges`)).length, 1);
  await shoot(page, "ext-vpa-page");

  await page.getByTestId("action-bar").getByRole("button", { name: "Change Update Mode" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("Current mode: Auto").waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Confirm" }).isDisabled(), true);
  await dialog.getByRole("radio", { name: /^Off/ }).check();
  await shoot(page, "ext-vpa-mode-dialog");
  await page.keyboard.press("Control+Enter");
  await dialog.waitFor({ state: "detached" });
  const patches = await journal((e) => e.method === "PATCH" && e.path === `/apis/autoscaling.k8s.io/v1/namespaces/${ns}/verticalpodautoscalers/web-vpa`);
  assert.equal(patches.length, 1);
  assert.deepEqual(JSON.parse(patches[0].body), { spec: { updatePolicy: { updateMode: "Off" } } });
  await page.getByTestId("vpa-summary").getByText("VPA only recommends in Off mode, it doesn't change any pods.").waitFor();
  await page.close();
});

test("a VPA whose LimitRanges cannot be read says so and applies no caps", async () => {
  const ns = "vpa-denied";
  await load(namespace(ns), deployment(ns, "web"), pod(ns, "web-a", "web", "250m"), vpa(ns, "web-vpa", "web"));
  await control("POST", "/_fake/faults", { path: `/api/v1/namespaces/${ns}/limitranges`, status: 403, message: "limitranges is forbidden" });
  try {
    const page = await env.browser.open(at(`/autoscaling.k8s.io/v1/VerticalPodAutoscaler/fake-token/${ns}/web-vpa`));
    await page.getByTestId("limitrange-error").filter({ hasText: /^LimitRanges could not be read: .*forbidden/ }).waitFor();
    const target = page.getByTestId("recommendation-table").locator("[data-row=Target] td").first();
    assert.equal(await target.innerText(), "50m");
    await page.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }
});
