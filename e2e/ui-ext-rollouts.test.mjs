// Rollout views in the browser against the fake: the list's step, weight and
// pause texts, the page's changes, both pod sets, promotion through the
// kubectl plugin, the countdown on a fake clock, restart and a degraded rollout.
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openRecorded, screenshotThemes, useApp } from "./harness.mjs";
import { argoRolloutsCrds } from "./fixtures/crds/argo-rollouts.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SHOTS = resolve(HERE, "..", "build", "screenshots");

// A kubectl plugin that records its arguments: kubectl finds it on the PATH.
const pluginDir = mkdtempSync(join(tmpdir(), "tessaryn-rollouts-"));
const bin = join(pluginDir, "bin");
mkdirSync(bin);
const runs = join(pluginDir, "runs.txt");
writeFileSync(join(bin, "kubectl-argo-rollouts"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${runs}'\necho "rollout 'canary' promoted"\n`);
chmodSync(join(bin, "kubectl-argo-rollouts"), 0o755);
const pluginRuns = () => {
  try {
    return readFileSync(runs, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

const env = useApp({ cluster: true, env: { PATH: `${bin}:${process.env.PATH}` }, homeFiles: { ".profile": `export PATH='${bin}':"$PATH"\n` } });

const V = "argoproj.io/v1alpha1";
const ns = "shop";
const control = (method, path, body) => env.cluster.control(method, path, body);
let definitions;
const load = async (...objects) => {
  await (definitions ??= control("POST", "/_fake/objects", argoRolloutsCrds));
  return control("POST", "/_fake/objects", objects);
};
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rows = (page) => page.locator("[role=row][data-row]");
const rowNamed = (page, name) => rows(page).filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);
const dialog = (page) => page.locator("[role=dialog]");
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title}$`) });
const minutesAgo = (m) => new Date(Date.now() - m * 60_000).toISOString().replace(/\.\d+Z$/, "Z");

before(() => mkdir(SHOTS, { recursive: true }));

const open = (path) => openRecorded(env.browser, at(path));

const STABLE = "6f8b7c9d4";
const CANARY = "5d9c4b7f2";
const steps = [{ setWeight: 20 }, { pause: {} }, { setWeight: 60 }, { pause: { duration: "1m" } }];
const template = (image) => ({ metadata: { labels: { app: "canary" } }, spec: { containers: [{ name: "rollouts-demo", image, ports: [{ containerPort: 8080 }] }] } });

const rollout = (name, status, spec = {}) => ({
  apiVersion: V,
  kind: "Rollout",
  metadata: { namespace: ns, name },
  spec: { replicas: 3, selector: { matchLabels: { app: name } }, template: template("argoproj/rollouts-demo:yellow"), strategy: { canary: { steps } }, ...spec },
  status: { replicas: 3, readyReplicas: 3, updatedReplicas: 1, availableReplicas: 3, stableRS: STABLE, currentPodHash: CANARY, ...status },
});

const canary = rollout(
  "canary",
  { phase: "Paused", currentStepIndex: 1, pauseConditions: [{ reason: "CanaryPauseStep", startTime: minutesAgo(3) }] },
  { selector: { matchLabels: { app: "canary" } } },
);
const degraded = rollout("broken", { phase: "Degraded", currentStepIndex: 1, message: "RolloutAborted" });
const replicaSet = (hash, image) => ({
  apiVersion: "apps/v1",
  kind: "ReplicaSet",
  metadata: { namespace: ns, name: `canary-${hash}`, labels: { app: "canary", "rollouts-pod-template-hash": hash } },
  spec: { replicas: 1, selector: { matchLabels: { app: "canary", "rollouts-pod-template-hash": hash } }, template: template(image) },
});
const pod = (name, hash) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace: ns, name, labels: { app: "canary", "rollouts-pod-template-hash": hash } },
  spec: { containers: [{ name: "rollouts-demo", image: "argoproj/rollouts-demo" }] },
  status: { phase: "Running", containerStatuses: [{ name: "rollouts-demo", ready: true, restartCount: 0, state: { running: {} } }] },
});

const objects = [
  { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
  canary,
  degraded,
  replicaSet(STABLE, "argoproj/rollouts-demo:blue"),
  replicaSet(CANARY, "argoproj/rollouts-demo:yellow"),
  pod("canary-stable-a", STABLE),
  pod("canary-stable-b", STABLE),
  pod("canary-new-a", CANARY),
];

test("rollout list: step, weight and awaiting promotion; Promote leads a paused row's menu; a degraded rollout has no weight", async () => {
  await load(...objects);
  const list = await open(`/${V}/Rollout?namespaces=${ns}`);
  await rowNamed(list, "broken").waitFor();
  assert.equal(await cell(list, "canary", "step").innerText(), "1/4");
  assert.equal(await cell(list, "canary", "weight").innerText(), "20%");
  assert.equal(await cell(list, "canary", "status").locator("[data-status-color]").getAttribute("data-status-color"), "info");
  assert.match(await cell(list, "canary", "status").getByTestId("awaiting-promotion").innerText(), /^Awaiting promotion \(3m\)$/);
  assert.equal(await cell(list, "broken", "weight").innerText(), "");
  assert.equal(await cell(list, "broken", "status").locator("[data-status-color]").getAttribute("data-status-color"), "error");
  await shoot(list, "ext-rollout-list");

  await rowNamed(list, "canary").click({ button: "right" });
  const labels = await list.getByTestId("context-menu").locator("[role=menuitem] > span.flex-1").allTextContents();
  assert.deepEqual(labels.slice(0, 2), ["Promote", "Logs"]);
  await list.keyboard.press("Escape");
  await rowNamed(list, "broken").click({ button: "right" });
  assert.equal((await list.getByTestId("context-menu").locator("[role=menuitem] > span.flex-1").allTextContents())[0], "Logs");
  await list.close();
});

test("rollout page: the template change, canary over stable pods, the current step promoted through the plugin, restart by restartAt", async () => {
  await load(...objects);
  const page = await open(`/${V}/Rollout/fake-token/${ns}/canary`);
  await page.getByTestId("overview").waitFor();
  const change = page.locator('[data-testid=changes] tr[data-field-path="containers[0].image"]');
  await change.waitFor();
  assert.deepEqual(await change.locator("td").allInnerTexts(), ["containers[0].image", "argoproj/rollouts-demo:blue", "argoproj/rollouts-demo:yellow"]);

  const pods = page.getByTestId("rollout-pods");
  assert.deepEqual(await pods.getByTestId("pods-heading").allTextContents(), ["Canary", "Stable"]);
  const lists = pods.getByTestId("child-list");
  // Each list fills from its own watch: wait for both before counting.
  await lists.nth(0).getByText("canary-new-a", { exact: true }).waitFor();
  await lists.nth(1).getByText("canary-stable-b", { exact: true }).waitFor();
  await lists.nth(1).getByText("canary-stable-a", { exact: true }).waitFor();
  assert.equal(await rows(lists.nth(0)).count(), 1);
  assert.equal(await rows(lists.nth(1)).count(), 2);

  const current = page.locator("[data-testid=canary-steps] [data-step-state=current]");
  assert.match(await current.innerText(), /Pause[\s\S]*Awaiting promotion/);
  assert.equal(await page.locator("[data-testid=canary-steps] [data-step-state=done]").count(), 1);
  await shoot(page, "ext-rollout-paused");

  await current.getByTestId("promote-link").click();
  await notice(page, "Rollout Promoted").waitFor();
  assert.equal(await current.getByTestId("promote-link").innerText(), "Promote");
  assert.deepEqual(pluginRuns(), [`-n ${ns} promote canary --context fake-token`]);

  await page.getByRole("button", { name: /^Restart/ }).first().click();
  await dialog(page).waitFor();
  await page.keyboard.press("Control+Enter");
  await dialog(page).waitFor({ state: "detached" });
  const [patch] = await journal((e) => e.method === "PATCH" && e.path === `/apis/argoproj.io/v1alpha1/namespaces/${ns}/rollouts/canary`);
  const body = JSON.parse(patch.body);
  assert.deepEqual(Object.keys(body.spec), ["restartAt"]);
  assert.ok(!Number.isNaN(Date.parse(body.spec.restartAt)));
  await page.close();
});

test("a degraded rollout's page shows no current step and its pods without a canary heading", async () => {
  await load(...objects);
  const page = await open(`/${V}/Rollout/fake-token/${ns}/broken`);
  await page.getByTestId("canary-steps").waitFor();
  assert.equal(await page.locator("[data-testid=canary-steps] [data-step-state=current]").count(), 0);
  assert.equal(await page.getByTestId("pods-heading").count(), 0);
  await page.close();
});

test("analysis pages and lists: the run's phase and metric cards, the template's limits", async () => {
  await load(
    { apiVersion: V, kind: "AnalysisTemplate", metadata: { namespace: ns, name: "success-rate" }, spec: { args: [{ name: "service-name" }], metrics: [{ name: "success-rate", interval: "5m", count: 3, failureLimit: 1, successCondition: "result[0] >= 0.95", provider: { prometheus: { query: "sum(rate(http_requests_total[5m]))" } } }] } },
    {
      apiVersion: V,
      kind: "AnalysisRun",
      metadata: { namespace: ns, name: "canary-5d9c4b7f2-2" },
      spec: { templateRef: { name: "success-rate" }, args: [{ name: "service-name", value: "canary" }], metrics: [{ name: "success-rate", count: 3, failureLimit: 1, provider: { prometheus: { query: "up" } } }] },
      status: {
        phase: "Running",
        startedAt: minutesAgo(2),
        metricResults: [{ name: "success-rate", phase: "Running", successful: 1, measurements: [{ phase: "Successful", startedAt: minutesAgo(2), finishedAt: minutesAgo(2), value: "[0.99]" }] }],
      },
    },
  );
  const list = await open(`/${V}/AnalysisRun?namespaces=${ns}`);
  await rowNamed(list, "canary-5d9c4b7f2-2").waitFor();
  assert.equal(await cell(list, "canary-5d9c4b7f2-2", "status").locator("[data-status-color]").getAttribute("data-status-color"), "info");
  assert.equal(await cell(list, "canary-5d9c4b7f2-2", "metricsCount").innerText(), "1");
  await shoot(list, "ext-analysisrun-list");
  await list.close();

  const run = await open(`/${V}/AnalysisRun/fake-token/${ns}/canary-5d9c4b7f2-2`);
  const card = run.getByTestId("metric-card");
  await card.waitFor();
  assert.match(await card.innerText(), /success-rate[\s\S]*Query[\s\S]*up/);
  assert.equal(await run.getByTestId("measurement").count(), 1);
  assert.equal(await run.locator("[data-field=Template] a").innerText(), "success-rate");
  await shoot(run, "ext-analysisrun");
  await run.close();

  const tpl = await open(`/${V}/AnalysisTemplate/fake-token/${ns}/success-rate`);
  await tpl.getByTestId("metric-card").waitFor();
  assert.match(await tpl.getByTestId("metric-card").innerText(), /Prometheus[\s\S]*Failure Limit\s*1[\s\S]*Inconclusive Limit\s*—/);
  await tpl.close();
});

// Last: the fake clock stays installed on the browser context.
test("a timed pause counts down each second, then reads continuing…", async () => {
  const t0 = Date.now();
  await env.browser.context.clock.install({ time: t0 });
  const start = new Date(t0 + 60_000).toISOString();
  await load(...objects, rollout("timed", { phase: "Paused", currentStepIndex: 3, pauseConditions: [{ reason: "CanaryPauseStep", startTime: start }] }));
  const list = await open(`/${V}/Rollout?namespaces=${ns}`);
  const remaining = cell(list, "timed", "status").getByTestId("pause-remaining");
  await remaining.waitFor();
  await list.clock.pauseAt(t0 + 60_000);
  await list.clock.runFor(1000);
  assert.equal(await remaining.innerText(), "59s remaining");
  await list.clock.runFor(60_000);
  assert.equal(await remaining.innerText(), "continuing…");
  await list.close();
});
