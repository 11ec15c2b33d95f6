// Custom resource definitions (list, page, schema tree), custom lists from
// their printer columns, usage cells and the metrics refresh.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { invoke, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const env = useApp({ cluster: true });
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const meta = (name, namespace, extra = {}) => ({ name, ...(namespace ? { namespace } : {}), creationTimestamp: ago(3_600_000), ...extra });
const at = (contexts, path) => `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shown = (page) => page.locator("[data-tab]:not([hidden])");
const headers = async (page) => (await shown(page).locator("[role=columnheader]").allTextContents()).map((t) => t.replace(/[↑↓]$/, "").trim());

const rowsNamed = (page, name) =>
  shown(page).locator("[data-testid=resource-table] [role=row]", {
    has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
  });
const rowNamed = (page, name) => rowsNamed(page, name).first();

async function rowByName(page, name) {
  const row = rowNamed(page, name);
  await row.waitFor();
  const titles = await headers(page);
  const cells = await row.locator("[role=cell]").allTextContents();
  return Object.fromEntries(titles.map((t, i) => [t, cells[i]]));
}

async function open(contexts, path, width = 1500) {
  const page = await env.browser.open(at(contexts, path));
  await page.setViewportSize({ width, height: 700 });
  return page;
}

const established = [
  { type: "NamesAccepted", status: "True", reason: "NoConflicts" },
  { type: "Established", status: "True", reason: "InitialNamesAccepted" },
];

function definition(plural, kind, { columns = [], storage = true, conditions = established, extra = {} } = {}) {
  return {
    apiVersion: "apiextensions.k8s.io/v1",
    kind: "CustomResourceDefinition",
    metadata: meta(`${plural}.example.com`, "", extra),
    spec: {
      group: "example.com",
      scope: "Namespaced",
      names: { plural, singular: kind.toLowerCase(), kind, listKind: `${kind}List`, shortNames: [kind.slice(0, 2).toLowerCase()] },
      versions: [
        {
          name: "v1",
          served: true,
          storage,
          schema: {
            openAPIV3Schema: {
              type: "object",
              description: `A ${kind} <b>as</b> **plain** text.`,
              properties: {
                spec: {
                  type: "object",
                  description: "What the user asks for.",
                  properties: { size: { type: "integer", description: "How many parts." }, tags: { type: "array", items: { type: "string", description: "One tag." } } },
                },
                status: { type: "object", properties: { ready: { type: "boolean" } } },
              },
            },
          },
          additionalPrinterColumns: columns,
        },
      ],
    },
    status: { conditions },
  };
}

const WIDGET_COLUMNS = [
  { name: "Size", type: "integer", jsonPath: ".spec.size" },
  { name: "Ready", type: "boolean", jsonPath: ".status.ready" },
  { name: "Age", type: "date", jsonPath: ".metadata.creationTimestamp" },
];

test("custom lists: printer columns without a second Age, the generic page, a definition without columns, a stored catalogue when the definitions fail", async () => {
  await load(definition("widgets", "Widget", { columns: WIDGET_COLUMNS }), definition("plains", "Plain"));
  await load(
    { apiVersion: "example.com/v1", kind: "Widget", metadata: meta("w1", "default"), spec: { size: 3 }, status: { ready: true } },
    { apiVersion: "example.com/v1", kind: "Plain", metadata: meta("p1", "default") },
  );
  let page = await open("fake-token", "/example.com/v1/Widget");
  const w1 = await rowByName(page, "w1");
  assert.deepEqual([w1.Size, w1.Ready], ["3", "Yes"]);
  assert.equal((await headers(page)).filter((h) => h === "Age").length, 1);
  await screenshotThemes(page, SCREENSHOTS, "custom-list");
  await rowNamed(page, "w1").locator("[data-column=name] a").click();
  await shown(page).getByTestId("overview").waitFor();
  assert.match(await page.title(), /w1/);
  await page.close();

  page = await open("fake-token,fake-cert", "/example.com/v1/Plain");
  await rowByName(page, "p1");
  assert.deepEqual(await headers(page), ["Context", "Namespace", "Name", "Age"]);
  await page.close();

  await control("POST", "/_fake/faults", { path: "/apis/apiextensions.k8s.io/*", status: 503 });
  try {
    page = await open("fake-token", "/example.com/v1/Widget");
    const again = await rowByName(page, "w1");
    assert.deepEqual([again.Size, again.Ready], ["3", "Yes"]);
    await page.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }
});

test("the definitions' list: status colours, Terminating with its reason, a kind without storage version as text; the page's schema tree", async () => {
  await load(
    definition("gizmos", "Gizmo", { storage: false }),
    definition("doomeds", "Doomed", {
      conditions: [...established, { type: "Terminating", status: "True", reason: "InstanceDeletionInProgress", message: "deleting instances" }],
      extra: { deletionTimestamp: ago(1000), finalizers: ["customresourcecleanup.apiextensions.k8s.io"] },
    }),
  );
  const page = await open("fake-token", "/apiextensions.k8s.io/v1/CustomResourceDefinition", 1600);
  const widgets = await rowByName(page, "widgets.example.com");
  assert.deepEqual([widgets.Kind, widgets.Status, widgets.Scope, widgets.Versions, widgets.Conditions], ["Widget", "Active", "Namespaced", "1", "-"]);
  assert.equal(await rowNamed(page, "widgets.example.com").locator("[data-status-color]").getAttribute("data-status-color"), "success");
  assert.equal(await rowNamed(page, "widgets.example.com").locator("[data-column=kind] a").getAttribute("href"), "/example.com/v1/Widget");
  const doomed = await rowByName(page, "doomeds.example.com");
  assert.deepEqual([doomed.Status, doomed.Conditions], ["Terminating", "InstanceDeletionInProgress"]);
  assert.equal(await rowNamed(page, "doomeds.example.com").locator("[data-status-color]").getAttribute("data-status-color"), "info");
  assert.equal(await rowNamed(page, "gizmos.example.com").locator("[data-column=kind] a").count(), 0);
  assert.equal((await rowByName(page, "gizmos.example.com")).Kind, "Gizmo");
  await screenshotThemes(page, SCREENSHOTS, "crd-list");

  await rowNamed(page, "widgets.example.com").locator("[data-column=name] a").click();
  const overview = shown(page).getByTestId("overview");
  await overview.getByTestId("version-card").waitFor();
  assert.match(await overview.locator("[data-field='Short Names']").textContent(), /wi/);
  // Descriptions are text: the markup stays as typed.
  assert.match(await overview.getByTestId("version-card").textContent(), /<b>as<\/b> \*\*plain\*\*/);
  await overview.getByTestId("version-card").getByRole("button").first().click();
  const tree = shown(page).getByTestId("schema-tree");
  await tree.waitFor();
  await tree.locator("[data-key=spec] > div > [data-testid=schema-key]").click();
  const size = tree.locator("[data-key=size]");
  assert.equal(await size.getByTestId("schema-type").textContent(), "integer");
  assert.equal(await tree.locator("[data-key=tags]").getByTestId("schema-type").textContent(), "string[]");
  assert.equal(await tree.locator("[data-key=tags]").getByTestId("schema-description").textContent(), "One tag.");
  await screenshotThemes(page, SCREENSHOTS, "crd-schema-tree");
  await page.close();
});

// Two nodes, pods with requests and limits, a deployment of two pods, and their metrics.
async function loadMetricsCluster() {
  const node = (name, cpu, memory) => ({
    apiVersion: "v1",
    kind: "Node",
    metadata: meta(name),
    status: { conditions: [{ type: "Ready", status: "True" }], allocatable: { cpu, memory, pods: "110" }, capacity: { cpu, memory, pods: "110" } },
  });
  const resources = { requests: { cpu: "100m", memory: "64Mi" }, limits: { cpu: "200m", memory: "128Mi" } };
  const pod = (name, labels, res = resources) => ({
    apiVersion: "v1",
    kind: "Pod",
    metadata: meta(name, "shop", { labels }),
    spec: { nodeName: "node-a", containers: [{ name: "app", image: "nginx", resources: res }] },
    status: { phase: "Running" },
  });
  await load(
    node("node-a", "4", "8Gi"),
    node("node-b", "2", "4Gi"),
    pod("web-1", { app: "web" }),
    pod("web-2", { app: "web" }),
    pod("hungry", { app: "hungry" }, { requests: { cpu: "100m" } }),
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: meta("web", "shop"),
      spec: { replicas: 2, selector: { matchLabels: { app: "web" } }, template: { metadata: { labels: { app: "web" } }, spec: { containers: [{ name: "app", image: "nginx", resources }] } } },
      status: { replicas: 2, readyReplicas: 2 },
    },
  );
  const sample = { timestamp: ago(0), window: "30s" };
  // A metrics server copies the pod's labels.
  const podMetrics = (name, cpu, memory, labels) => ({
    apiVersion: "metrics.k8s.io/v1beta1",
    kind: "PodMetrics",
    metadata: meta(name, "shop", { labels }),
    ...sample,
    containers: [{ name: "app", usage: { cpu, memory } }],
  });
  await load(
    { apiVersion: "metrics.k8s.io/v1beta1", kind: "NodeMetrics", metadata: meta("node-a"), ...sample, usage: { cpu: "1", memory: "2Gi" } },
    { apiVersion: "metrics.k8s.io/v1beta1", kind: "NodeMetrics", metadata: meta("node-b"), ...sample, usage: { cpu: "1950m", memory: "1Gi" } },
    podMetrics("web-1", "150m", "32Mi", { app: "web" }),
    podMetrics("web-2", "50m", "120Mi", { app: "web" }),
    podMetrics("hungry", "250m", "10Mi", { app: "hungry" }),
  );
}

const metricsRequests = async () => {
  const journal = await control("GET", "/_fake/journal");
  return (journal.requests ?? journal).filter((r) => r.path.startsWith("/apis/metrics.k8s.io/"));
};

async function hoverTooltip(page, cell) {
  await page.mouse.move(0, 0);
  await cell.hover();
  const tip = page.locator("[data-tippy-root]").last();
  await tip.waitFor();
  return tip.textContent();
}

// Both themes with the cell's tooltip showing.
async function screenshotTooltip(page, cell, name) {
  const content = await invoke(page, "get_preferences");
  try {
    for (const theme of ["dark", "light"]) {
      await invoke(page, "update_preferences", { content: { ...content, theme } });
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
      await hoverTooltip(page, cell);
      await page.waitForFunction(() => {
        const box = [...document.querySelectorAll("[data-tippy-root] .tippy-box")].at(-1);
        return box && getComputedStyle(box).opacity === "1";
      });
      await page.screenshot({ path: join(SCREENSHOTS, `${name}-${theme}.png`) });
    }
  } finally {
    await invoke(page, "update_preferences", { content });
  }
}

test("usage cells: pod bars against requests and limits with their tooltip, nodes against capacity, a deployment's sums; the first refresh a second after the list", async () => {
  await loadMetricsCluster();
  await control("DELETE", "/_fake/journal");
  await recordCalls(env.browser);
  let page = await open("fake-token", "/v1/Pod");
  await rowByName(page, "web-1");
  const shownAt = Date.now();
  for (;;) {
    if ((await metricsRequests()).length > 0) break;
    assert.ok(Date.now() - shownAt < 5000, "a metrics request within 5 s");
    await new Promise((r) => setTimeout(r, 50));
  }
  const waited = Date.now() - shownAt;
  // Seen from here the list may show late on a loaded machine, which shortens the wait: the lower
  // bound takes both times from the page, from the watcher's start, which comes before the list.
  assert.ok(waited < 3000, `the first metrics call came ${waited} ms after the list was seen`);
  const [watchAt, metricsAt] = await page.evaluate(() => {
    const sent = [...window.__wire.calls.values()];
    const first = (test) => sent.find(test)?.at;
    return [first((c) => c.cmd === "start_watcher" && c.args?.kind === "Pod"), first((c) => c.cmd === "fetch_pod_metrics")];
  });
  assert.ok(metricsAt - watchAt >= 600, `the first metrics call came ${metricsAt - watchAt} ms after the watcher started`);
  const cpu = rowNamed(page, "web-1").locator("[data-column=cpuUsage]");
  await cpu.getByTestId("usage-bar").waitFor();
  assert.equal((await rowByName(page, "web-1"))["CPU Usage"], "150m");
  assert.equal(await cpu.getByTestId("usage-bar").getAttribute("data-color"), "warning");
  const hungry = rowNamed(page, "hungry").locator("[data-column=memoryUsage]");
  assert.equal((await hungry.textContent()).trim(), "10Mi");
  assert.equal(await hungry.getByTestId("usage-bar").count(), 0);
  const tip = await hoverTooltip(page, cpu);
  assert.match(tip, /Requests\s*100m\s*150%/);
  assert.match(tip, /Limits\s*200m\s*75%/);
  await screenshotTooltip(page, cpu, "metrics-pods-tooltip");
  await page.close();

  page = await open("fake-token", "/v1/Node");
  const nodeCpu = rowNamed(page, "node-b").locator("[data-column=cpuUsage]");
  await nodeCpu.getByTestId("usage-bar").waitFor();
  assert.equal(await nodeCpu.getByTestId("usage-bar").getAttribute("data-color"), "error");
  assert.match(await hoverTooltip(page, nodeCpu), /^98% \/ 2000m$/);
  await screenshotTooltip(page, nodeCpu, "metrics-nodes");
  await page.close();

  page = await open("fake-token", "/apps/v1/Deployment");
  const deployCpu = rowNamed(page, "web").locator("[data-column=cpuUsage]");
  await deployCpu.getByTestId("usage-bar").waitFor();
  assert.equal((await deployCpu.textContent()).trim(), "200m");
  assert.match(await hoverTooltip(page, deployCpu), /Requests\s*200m.*Limits\s*400m/s);
  await page.close();
});

const notice = (page) => page.locator("[role=status][data-kind]").last();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The refresh interval, as the settings screen stores it; a page opened afterwards reads it.
async function storeInterval(interval) {
  const page = await open("fake-token", "/v1/Namespace");
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  await invoke(page, "plugin:store|set", { rid, key: "app.metrics.settings", value: JSON.stringify({ interval }) });
  await page.close();
}

test("Ctrl+R: success, a partial failure naming the failed cluster, a complete failure that stops the timer, Disabled", async () => {
  await loadMetricsCluster();
  let page = await open("fake-token", "/v1/Pod");
  await rowByName(page, "web-1");
  await page.keyboard.press("Control+r");
  await notice(page).getByText("Metrics were refreshed successfully.").waitFor();
  assert.match(await notice(page).textContent(), /Refresh Metrics/);
  // The page was not reloaded by the key.
  assert.equal(await rowNamed(page, "web-1").count(), 1);
  await page.close();

  await control("POST", "/_fake/faults", { path: "/apis/metrics.k8s.io/*", user: "cert", status: 503 });
  try {
    page = await open("fake-token,fake-cert", "/v1/Pod");
    // Both clusters' lists are in: a refresh asks only the clusters whose list has connected.
    await rowsNamed(page, "web-1").nth(1).waitFor();
    await page.keyboard.press("Control+r");
    await notice(page).getByText("Refresh Metrics Partially Completed").waitFor();
    const description = await notice(page).getByTestId("notification-description").textContent();
    assert.equal(description, "Metrics were refreshed for 1 cluster, but not for fake-cert.\n\nIs metrics-server or prometheus-adapter running?");
    await page.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }

  await storeInterval("5s");
  await control("POST", "/_fake/faults", { path: "/apis/metrics.k8s.io/*", status: 503 });
  try {
    await control("DELETE", "/_fake/journal");
    page = await open("fake-token", "/v1/Pod");
    await rowNamed(page, "web-1").waitFor();
    // The automatic refresh a second after the list fails; then nothing more is asked.
    for (let tries = 0; (await metricsRequests()).length === 0; tries++) {
      assert.ok(tries < 100, "the first automatic refresh");
      await sleep(50);
    }
    await sleep(500);
    await control("DELETE", "/_fake/journal");
    await sleep(12_000);
    assert.deepEqual(await metricsRequests(), [], "no metrics request in the 12 s after a complete failure");
    await page.keyboard.press("Control+r");
    await notice(page).getByText("Refresh Metrics Failed").waitFor();
    assert.match(await notice(page).textContent(), /Is metrics-server or prometheus-adapter running\?/);
    await page.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }

  await storeInterval("Disabled");
  try {
    page = await open("fake-token", "/v1/Pod");
    await rowNamed(page, "web-1").waitFor();
    await control("DELETE", "/_fake/journal");
    await sleep(2500);
    assert.deepEqual(await metricsRequests(), [], "Disabled: no automatic refresh");
    await page.keyboard.press("Control+r");
    await notice(page).getByText("Metrics were refreshed successfully.").waitFor();
    assert.ok((await metricsRequests()).length > 0);
    await page.close();
  } finally {
    await storeInterval("15s");
  }
});

test("a first automatic refresh that comes before the list has connected is followed by the next: the usage cells fill without a manual refresh", async () => {
  await loadMetricsCluster();
  await storeInterval("5s");
  // The pods' list answers only after the first refresh has come and gone.
  await control("POST", "/_fake/faults", { path: "/api/v1/pods", method: "GET", delay_ms: 3000, times: 1 });
  try {
    await control("DELETE", "/_fake/journal");
    const page = await open("fake-token", "/v1/Pod");
    const cpu = rowNamed(page, "web-1").locator("[data-column=cpuUsage]");
    await cpu.getByTestId("usage-bar").waitFor({ timeout: 20_000 });
    assert.equal((await rowByName(page, "web-1"))["CPU Usage"], "150m");
    assert.equal((await rowByName(page, "hungry"))["Memory Usage"], "10Mi");
    assert.ok((await metricsRequests()).length > 0);
    await page.close();
  } finally {
    await control("DELETE", "/_fake/faults");
    await storeInterval("15s");
  }
});
