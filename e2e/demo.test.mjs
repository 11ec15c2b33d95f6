// The demo as a newcomer starts it (`scripts/run --demo` without a display
// runs scripts/demo --serve): its pods in their states with metrics, live logs
// of both forms, and the demo cluster gone once the application quits.
import assert from "node:assert/strict";
import { request } from "node:https";
import { access } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launchBrowser, screenshotThemes, startDemo, until } from "./harness.mjs";

const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");
const CONTEXT = "demo-token";

let demo;
let browser;
before(async () => {
  demo = await startDemo();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await demo?.stop();
});

const at = (path) => `${demo.origin}/explore/${CONTEXT}?path=${encodeURIComponent(path)}#key=${demo.key}`;
const shown = (page) => page.locator("[data-tab]:not([hidden])");
const rowNamed = (page, name) =>
  shown(page)
    .locator("[data-testid=resource-table] [role=row]", {
      has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
    })
    .first();
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);

async function open(path) {
  const page = await browser.open(at(path));
  await page.setViewportSize({ width: 1600, height: 900 });
  return page;
}

test("the pod list shows the demo's pods in their states, with their metrics", async () => {
  const page = await open("/v1/Pod");
  const cases = [
    // pod, status, its colour
    ["web-7c9d8f6b5-h4x9k", "Running", "success"],
    ["api-6d5f9c7b8-q7m3n", "CrashLoopBackOff", "error"],
    ["checkout-84b7c6d9f5-vr6nd", "ImagePullBackOff", "error"],
    ["db-migrate-2931-8kzqw", "Completed", "muted"],
  ];
  for (const [name, status, color] of cases) {
    const s = cell(page, name, "status").locator("[data-status-color]");
    await s.waitFor();
    assert.equal(await s.textContent(), status, name);
    assert.equal(await s.getAttribute("data-status-color"), color, name);
  }
  const cpu = cell(page, "api-6d5f9c7b8-x2k4p", "cpuUsage");
  await cpu.getByTestId("usage-bar").waitFor();
  assert.equal((await cpu.textContent()).trim(), "212m");
  assert.equal((await cell(page, "web-7c9d8f6b5-h4x9k", "memoryUsage").textContent()).trim(), "96Mi");
  await screenshotThemes(page, SCREENSHOTS, "demo-pods");
  await page.close();
});

test("the node list shows the node that is not ready, and the nodes' metrics", async () => {
  const page = await open("/v1/Node");
  await cell(page, "node-a", "cpuUsage").getByTestId("usage-bar").waitFor();
  assert.match(await rowNamed(page, "node-c").textContent(), /NotReady|Unknown/);
  await page.close();
});

test("the logs of a JSON-writing pod and a plain-text pod grow while they are shown", async () => {
  const pods = (names) =>
    `pods=${encodeURIComponent(JSON.stringify(names.map((name) => ({ context: CONTEXT, namespace: "shop", name }))))}`;
  const rows = (page) => page.locator("[data-testid=log-list] .log-row");
  for (const [pod, form] of [
    // A JSON line is shown parsed: its message, then its fields.
    ["api-6d5f9c7b8-x2k4p", /(request served|cache hit|slow query|payment provider unreachable) › \w+=/],
    ["web-7c9d8f6b5-h4x9k", /"GET \/\S* HTTP\/1\.1" \d{3}/],
  ]) {
    const page = await browser.open(at(`/logs?${pods([pod])}`));
    await until(`${pod}'s lines`, async () => (await rows(page).count()) > 0, 15_000);
    const first = await rows(page).count();
    assert.match(await rows(page).last().textContent(), form, pod);
    await until(`a new line of ${pod}`, async () => (await rows(page).count()) > first, 15_000);
    await page.close();
  }
});

test("events written through either API group show in the event list and the overview", async () => {
  const page = await open("/event");
  const list = shown(page).getByTestId("resource-list");
  // The kubelet writes core v1 events, the controllers events.k8s.io/v1 ones; the list reads the latter.
  await list.getByRole("row").filter({ hasText: "Back-off restarting failed container api" }).waitFor();
  await list.getByRole("row").filter({ hasText: "Successfully assigned shop/checkout-84b7c6d9f5-vr6nd to node-b" }).waitFor();
  await page.goto(at("/workload"));
  const warnings = page.getByTestId("recent-warnings").getByTestId("warning-line");
  await warnings.first().waitFor();
  const reasons = await warnings.evaluateAll((lines) => lines.map((l) => l.dataset.reason));
  for (const reason of ["BackOff", "Failed", "BackupFailed"]) assert.ok(reasons.includes(reason), `${reason} in ${reasons}`);
  await page.close();
});

const refused = (url) =>
  new Promise((resolve) => {
    const req = request(url, { rejectUnauthorized: false, timeout: 5000 }, (res) => {
      res.resume();
      resolve(false);
    });
    req.on("error", (e) => resolve(e.code === "ECONNREFUSED"));
    req.on("timeout", () => req.destroy());
    req.end();
  });

test("quitting the application ends the demo and its cluster", async () => {
  assert.ok(demo.clusterUrl, `the demo names its cluster: ${demo.output().join("\n")}`);
  assert.equal(await refused(`${demo.clusterUrl}/version`), false, "the demo cluster serves while the application runs");
  const kubeconfig = /kubeconfig (\S+)\)$/m.exec(demo.output().join("\n"));
  assert.ok(kubeconfig, "the demo names its kubeconfig");
  await access(kubeconfig[1]);
  const page = await browser.open(demo.address);
  await page.keyboard.press("Control+q");
  assert.equal(await demo.ended(), 0, `the demo's end status; it wrote:\n${demo.errors()}`);
  assert.equal(await refused(`${demo.clusterUrl}/version`), true, "the demo cluster has stopped");
  await assert.rejects(access(kubeconfig[1]), "the demo's kubeconfig is removed");
});
