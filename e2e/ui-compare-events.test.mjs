// The compare view and events in the browser: two objects side by side as the
// fake changes them, Secrets decoded by a held press, the Events tab with its
// warnings badge, and the event list over two contexts.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { before, test } from "node:test";

import { holdWithKey, screenshotThemes, useApp } from "./harness.mjs";

const SHOTS = join(import.meta.dirname, "..", "build", "screenshots");
const env = useApp({ clusters: ["east", "west"] });
before(() => mkdir(SHOTS, { recursive: true }));

const load = (objects, cluster = "east") => env.clusters[cluster].control("POST", "/_fake/objects", objects);
const journal = () => env.clusters.east.control("GET", "/_fake/journal");
const url = (path, contexts = "east-token") => `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const tab = (page) => page.locator("[data-tab]:not([hidden])");

function compareQuery(a, b) {
  const q = new URLSearchParams();
  for (const [side, o] of [["1", a], ["2", b]]) {
    q.set(`context${side}`, o.context ?? "east-token");
    q.set(`kind${side}`, o.kind);
    q.set(`apiVersion${side}`, o.apiVersion);
    q.set(`name${side}`, o.name);
    if (o.namespace) q.set(`namespace${side}`, o.namespace);
  }
  return `/compare?${q}`;
}

// The lines one side of the diff shows, top to bottom.
const sideLines = (page, side) =>
  page.evaluate((side) => {
    const lines = [...document.querySelectorAll(`[data-testid=compare-diff] .editor.${side} .view-line`)];
    lines.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
    return lines.map((l) => l.textContent.replace(/\u00a0/g, " "));
  }, side);
// The diff is computed off the main thread: wait until it marks `n` lines.
const waitForInserted = (page, n) =>
  page.waitForFunction((n) => document.querySelectorAll("[data-testid=compare-diff] .editor.modified .line-insert").length === n, n, { timeout: 10_000 });

async function waitForSide(page, side, predicate, what) {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const lines = await sideLines(page, side);
    if (predicate(lines)) return lines;
    if (Date.now() > deadline) assert.fail(`${side} side never showed ${what}: ${JSON.stringify(lines)}`);
    await page.waitForTimeout(100);
  }
}

// Selects two rows of the shown list by their texts and picks "Compare" in their menu.
async function compareRows(page, first, second) {
  const list = tab(page).getByTestId("resource-list");
  const row = (text) => list.locator("[role=row]:has([role=cell])").filter({ hasText: text }).first();
  // The first cell is the context's text, never a link.
  await row(first).locator("[role=cell]").first().click();
  await row(second).locator("[role=cell]").first().click({ modifiers: ["Control"] });
  await row(second).locator("[role=cell]").first().click({ button: "right" });
  await page.getByRole("menuitem", { name: "Compare" }).click();
}

function pod(name, image, uid) {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: "default", name, uid, labels: { app: "web" }, ownerReferences: [{ apiVersion: "apps/v1", kind: "ReplicaSet", name: "web-5d4", uid: "rs-1", controller: true }] },
    spec: { nodeName: "node-1", containers: [{ name: "app", image, ports: [{ containerPort: 80 }] }] },
    status: { phase: "Running" },
  };
}
const ref = (o) => ({ kind: o.kind, apiVersion: o.apiVersion, name: o.metadata.name, namespace: o.metadata.namespace });

test("two pods of one ReplicaSet: only their spec differs, the options follow, a change at the fake shows", async () => {
  const a = pod("web-a", "nginx:1.25", "uid-a");
  const b = pod("web-b", "nginx:1.26", "uid-b");
  await load([a, b]);
  const page = await env.browser.open(url(compareQuery(ref(a), ref(b))));
  const view = tab(page).getByTestId("compare-view");
  await view.waitFor();
  await view.getByTestId("compare-header-1").getByRole("link", { name: "web-a" }).waitFor();
  await view.getByTestId("compare-header-2").getByRole("link", { name: "web-b" }).waitFor();

  const right = await waitForSide(page, "modified", (l) => l.some((t) => t.includes("nginx:1.26")), "the second pod");
  assert.ok(!right.some((t) => /^(metadata|status):/.test(t)), `no metadata or status: ${right}`);
  await waitForInserted(page, 1);
  assert.equal(await page.getByTestId("compare-diff").getAttribute("data-changes"), "1");

  await view.getByLabel("Include Metadata and Status").check();
  await waitForSide(page, "modified", (l) => l.some((t) => t.includes("uid: uid-b")) && l.some((t) => t.includes("name: web-b")), "the metadata");
  await waitForSide(page, "original", (l) => l.some((t) => t.includes("uid: uid-a")), "the metadata");
  await page.reload();
  await tab(page).getByLabel("Include Metadata and Status").waitFor();
  assert.equal(await tab(page).getByLabel("Include Metadata and Status").isChecked(), true);
  await waitForSide(page, "modified", (l) => l.some((t) => t.includes("phase: Running")), "the status after the reload");

  await tab(page).getByLabel("Only Differences").check();
  await waitForSide(page, "modified", (l) => !l.some((t) => t.includes("apiVersion: v1")) && l.some((t) => t.includes("uid: uid-b")), "only the differences");
  await page.setViewportSize({ width: 1400, height: 700 });
  await screenshotThemes(page, SHOTS, "compare-only-differences");

  await load([{ ...b, spec: { ...b.spec, containers: [{ name: "app", image: "nginx:1.27" }] } }]);
  await waitForSide(page, "modified", (l) => l.some((t) => t.includes("nginx:1.27")), "the change at the fake");
  await tab(page).getByLabel("Only Differences").uncheck();
  await tab(page).getByLabel("Include Metadata and Status").uncheck();
  await page.close();
});

test("an object compared with itself, in a window of its own, shows both sides and no difference", async () => {
  const a = pod("solo", "nginx:1.25", "uid-solo");
  await load([a]);
  // A window that never showed a list: each side comes from its own watcher.
  const page = await env.browser.open(url(compareQuery(ref(a), ref(a))));
  await waitForSide(page, "original", (l) => l.some((t) => t.includes("nginx:1.25")), "the pod");
  await waitForSide(page, "modified", (l) => l.some((t) => t.includes("nginx:1.25")), "the pod");
  await page.locator("[data-testid=compare-diff][data-changes]").waitFor();
  assert.equal(await page.getByTestId("compare-diff").getAttribute("data-changes"), "0");
  await page.close();
});

test("two Secrets are decoded only after a held press and encoded again by a click; ConfigMaps offer no decoding", async () => {
  const secret = (name, password) => ({ apiVersion: "v1", kind: "Secret", metadata: { namespace: "default", name }, type: "Opaque", data: { password: Buffer.from(password).toString("base64") } });
  const configMap = (name) => ({ apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "default", name }, data: { a: name } });
  await load([secret("s1", "hunter2"), secret("s2", "correct horse"), configMap("c1"), configMap("c2")]);

  const page = await env.browser.open(url(compareQuery(ref(secret("s1", "")), ref(secret("s2", "")))));
  await page.setViewportSize({ width: 1400, height: 700 });
  const encoded = Buffer.from("hunter2").toString("base64");
  await waitForSide(page, "original", (l) => l.some((t) => t.includes(encoded)), "the encoded value");
  const button = tab(page).getByRole("button", { name: "Decode All" });
  const hold = async (ms) => {
    const box = await button.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(ms);
    await page.mouse.up();
  };
  await hold(500);
  await page.waitForTimeout(1200);
  assert.equal(await button.isVisible(), true, "a short press does nothing");
  assert.ok(!(await sideLines(page, "original")).some((t) => t.includes("hunter2")));

  await hold(1600);
  const encode = tab(page).getByRole("button", { name: "Encode All" });
  await encode.waitFor();
  await waitForSide(page, "original", (l) => l.some((t) => t.includes("password: hunter2")) && l.some((t) => t.startsWith("stringData:")), "the decoded value");
  await waitForSide(page, "modified", (l) => l.some((t) => t.includes("password: correct horse")), "the decoded value");
  await screenshotThemes(page, SHOTS, "compare-decoded-secrets");

  await encode.click();
  await waitForSide(page, "original", (l) => l.some((t) => t.includes(encoded)) && !l.some((t) => t.includes("hunter2")), "the encoded value again");
  assert.equal(await page.getByText("hunter2").count(), 0, "no decoded text is left in the page");

  // From the keyboard the values are decoded while Space or Enter holds the button.
  for (const key of ["Space", "Enter"]) {
    await holdWithKey(page, button, key, async () => (await sideLines(page, "original")).some((t) => t.includes("password: hunter2")));
    assert.equal(await button.isVisible(), true, `${key}: still "Decode All" after the release`);
  }

  // Decoding is not kept: a reload starts encoded.
  await hold(1600);
  await encode.waitFor();
  await page.reload();
  await tab(page).getByRole("button", { name: "Decode All" }).waitFor();
  await waitForSide(page, "original", (l) => l.some((t) => t.includes(encoded)), "the encoded value after the reload");

  await page.goto(url(compareQuery(ref(configMap("c1")), ref(configMap("c2")))));
  await waitForSide(page, "original", (l) => l.some((t) => t.includes("a: c1")), "the first ConfigMap");
  assert.equal(await tab(page).getByRole("button", { name: /Decode All|Encode All/ }).count(), 0);
  await page.close();
});

const MIN = 60_000;
const ago = (ms) => new Date(Date.now() - ms).toISOString();

function event(name, { namespace = "default", type = "Normal", reason = "Scaled", note = "", regarding, eventTime = ago(3 * MIN), series }) {
  return {
    apiVersion: "events.k8s.io/v1",
    kind: "Event",
    metadata: { namespace, name },
    eventTime,
    type,
    reason,
    note,
    regarding,
    reportingController: "test",
    reportingInstance: "test",
    action: "Test",
    ...(series ? { series } : {}),
  };
}
const about = (kind, name, namespace = "default", apiVersion = "apps/v1") => ({ apiVersion, kind, name, ...(namespace ? { namespace } : {}) });

const deployment = (name) => ({
  apiVersion: "apps/v1",
  kind: "Deployment",
  metadata: { namespace: "default", name },
  spec: { replicas: 1, selector: { matchLabels: { app: name } }, template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "nginx" }] } } },
});

test("a Deployment's Events tab: the series interval, the warning colour, the badge, its watch's terms, 99+", async () => {
  await load([
    deployment("api"),
    event("api-backoff", { type: "Warning", reason: "BackOff", note: "<img src=x data-injected=1> restarting", regarding: about("Deployment", "api"), eventTime: ago(4 * MIN), series: { count: 5, lastObservedTime: ago(2 * MIN) } }),
    event("api-scaled", { reason: "ScalingReplicaSet", note: "Scaled up replica set api-1 to 1", regarding: about("Deployment", "api") }),
    event("other", { type: "Warning", reason: "Failed", regarding: about("Deployment", "other") }),
  ]);
  await env.clusters.east.control("DELETE", "/_fake/journal");
  const page = await env.browser.open(url("/apps/v1/Deployment/east-token/default/api?tab=Events"));
  await page.setViewportSize({ width: 1400, height: 500 });
  const events = tab(page).getByTestId("events-tab");
  await events.getByRole("row").filter({ hasText: "BackOff" }).waitFor();
  assert.equal(await events.locator("[role=row]:has([role=cell])").count(), 2);
  const backoff = events.getByRole("row").filter({ hasText: "BackOff" });
  await backoff.getByText("x5 over 2m").waitFor();
  assert.equal(await backoff.locator("[data-warning]").filter({ hasText: "BackOff" }).count(), 1);
  const color = (loc) => loc.evaluate((el) => getComputedStyle(el).color);
  const warnColor = await page.evaluate(() => {
    const probe = document.createElement("span");
    probe.className = "text-warn";
    document.body.append(probe);
    const c = getComputedStyle(probe).color;
    probe.remove();
    return c;
  });
  assert.equal(await color(backoff.locator("[data-warning]").first()), warnColor);
  assert.equal(await page.locator("img[data-injected]").count(), 0, "a note is text");
  await backoff.getByText("<img src=x data-injected=1> restarting").waitFor();
  await events.getByRole("row").filter({ hasText: "ScalingReplicaSet" }).getByText("1", { exact: true }).waitFor();

  await backoff.locator("[role=cell]").last().click({ button: "right" });
  assert.deepEqual(await page.getByRole("menu").getByRole("menuitem").locator("span").allTextContents(), ["Delete"]);
  await page.keyboard.press("Escape");

  const badge = tab(page).locator("[data-tab-name=Events] [data-testid=tab-badge]");
  await badge.filter({ hasText: /^1$/ }).waitFor();
  await screenshotThemes(page, SHOTS, "events-tab");

  const watches = (await journal()).filter((e) => e.path === "/apis/events.k8s.io/v1/namespaces/default/events" && /watch=(1|true)/.test(e.query));
  const selectors = watches.map((e) => new URLSearchParams(e.query).get("fieldSelector"));
  assert.ok(selectors.includes("regarding.kind=Deployment,regarding.namespace=default,regarding.name=api"), JSON.stringify(selectors));

  await load(Array.from({ length: 120 }, (_, i) => event(`api-warn-${i}`, { type: "Warning", reason: "Unhealthy", regarding: about("Deployment", "api") })));
  await badge.filter({ hasText: "99+" }).waitFor();
  await page.close();
});

test("a Namespace page lists every event of its namespace; its badge counts warnings about the Namespace only", async () => {
  await load([
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "team" } },
    event("ns-quota", { namespace: "team", type: "Warning", reason: "QuotaExceeded", regarding: about("Namespace", "team", "", "v1") }),
    event("pod-failed", { namespace: "team", type: "Warning", reason: "FailedMount", regarding: about("Pod", "p1", "team", "v1") }),
    event("pod-pulled", { namespace: "team", reason: "Pulled", regarding: about("Pod", "p1", "team", "v1") }),
  ]);
  const page = await env.browser.open(url("/v1/Namespace/east-token/team?tab=Events"));
  const events = tab(page).getByTestId("events-tab");
  await events.getByRole("row").filter({ hasText: "Pulled" }).waitFor();
  assert.equal(await events.locator("[role=row]:has([role=cell])").count(), 3);
  await tab(page).locator("[data-tab-name=Events] [data-testid=tab-badge]").filter({ hasText: /^1$/ }).waitFor();

  // No events: the empty state, and no badge.
  await page.goto(url("/v1/ConfigMap/east-token/default/c1?tab=Events"));
  await tab(page).getByText("No recent events").waitFor();
  await tab(page).getByText("Events have a default time to live of 1 hour in Kubernetes").waitFor();
  assert.equal(await tab(page).locator("[data-testid=tab-badge]").count(), 0);
  await page.close();
});

test("the event list over two contexts: the Context column, and the Object link opens the Deployment", async () => {
  await load([deployment("edge"), event("edge-west", { reason: "Synced", note: "from west", regarding: about("Deployment", "edge") })], "west");
  const page = await env.browser.open(url("/event", "east-token,west-token"));
  await page.setViewportSize({ width: 1400, height: 600 });
  const list = tab(page).getByTestId("resource-list");
  const west = list.getByRole("row").filter({ hasText: "from west" });
  await west.waitFor();
  await list.getByRole("row").filter({ hasText: "BackOff" }).first().waitFor();
  const titles = (await list.locator("[role=columnheader]").allTextContents()).map((t) => t.replace(/[↑↓]$/, "").trim());
  assert.deepEqual(titles, ["Context", "Namespace", "Object", "Reason", "Message", "Type", "Interval", "Last Seen"]);
  await west.getByText("west-token").waitFor();
  await screenshotThemes(page, SHOTS, "event-list");

  await west.getByRole("link", { name: "Deployment: edge" }).click();
  await tab(page).getByTestId("detail-header").getByText("west-token").waitFor();
  await tab(page).getByTestId("header-name").filter({ hasText: "edge" }).waitFor();

  await page.close();

  // Two events of two contexts compared from the list's selection.
  const again = await env.browser.open(url("/event", "east-token,west-token"));
  await compareRows(again, "from west", "<img");
  // In the list's order: the newer east event first.
  await tab(again).getByTestId("compare-header-1").getByRole("link", { name: "api-backoff" }).waitFor();
  await tab(again).getByTestId("compare-header-2").getByText("west-token").waitFor();
  await waitForSide(again, "modified", (l) => l.some((t) => t.includes("note: from west")), "the west event");
  await again.close();
});
