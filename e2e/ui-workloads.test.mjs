// Workload controllers in the browser: list cells and colours, the pages'
// pods, revisions, image editing and logs, Jobs, and CronJob schedules,
// manual runs and suspension, checked against the fake's journal.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
let serial = 0;
const freshNamespace = (what) => `${what}-${++serial}`;
const namespace = (name) => ({ apiVersion: "v1", kind: "Namespace", metadata: { name } });

async function journal(filter) {
  const entries = await control("GET", "/_fake/journal");
  return (entries.requests ?? entries).filter(filter);
}

async function open(path) {
  if (!env.recording) {
    await recordCalls(env.browser);
    env.recording = true;
    await mkdir(SHOTS, { recursive: true });
  }
  return env.browser.open(at(path));
}

const row = (page, name) => page.locator("[role=row][data-row]").filter({ has: page.getByRole("link", { name, exact: true }) });
const cell = (page, name, column) => row(page, name).locator(`[data-column=${column}]`);
const colorOf = (locator) => locator.locator("[data-status-color]").first().getAttribute("data-status-color");

function deployment(ns, name, replicas, status, image = "nginx:1.25") {
  return {
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { namespace: ns, name, uid: `${ns}-${name}-uid`, annotations: { "deployment.kubernetes.io/revision": "2" } },
    spec: {
      replicas,
      selector: { matchLabels: { app: name } },
      strategy: { type: "RollingUpdate", rollingUpdate: { maxSurge: "25%", maxUnavailable: "25%" } },
      template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "web", image, resources: { requests: { cpu: "100m", memory: "64Mi" } } }] } },
    },
    status,
  };
}

function replicaSet(ns, owner, revision, available) {
  return {
    apiVersion: "apps/v1",
    kind: "ReplicaSet",
    metadata: {
      namespace: ns,
      name: `${owner}-r${revision}`,
      labels: { app: owner },
      annotations: { "deployment.kubernetes.io/revision": String(revision) },
      ownerReferences: [{ apiVersion: "apps/v1", kind: "Deployment", name: owner, uid: `${ns}-${owner}-uid`, controller: true }],
    },
    spec: {
      replicas: available,
      selector: { matchLabels: { app: owner } },
      template: { metadata: { labels: { app: owner } }, spec: { containers: [{ name: "web", image: `nginx:1.2${revision}` }] } },
    },
    status: { replicas: available, readyReplicas: available, availableReplicas: available },
  };
}

function pod(ns, name, labels) {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: ns, name, labels },
    spec: { containers: [{ name: "web", image: "nginx:1.25" }] },
    status: { phase: "Running", podIP: "10.1.2.3", containerStatuses: [{ name: "web", ready: true, restartCount: 0, state: { running: {} } }] },
  };
}

test("a Deployment: ratio and summary, revisions with rollback, the image edited in place, its pods' logs", async () => {
  const ns = freshNamespace("deploy");
  await load(
    namespace(ns),
    deployment(ns, "web", 3, { replicas: 3, readyReplicas: 3, updatedReplicas: 3, availableReplicas: 3 }),
    replicaSet(ns, "web", 1, 0),
    replicaSet(ns, "web", 2, 3),
    ...[1, 2, 3].map((i) => pod(ns, `web-${i}`, { app: "web" })),
  );
  await control("POST", "/_fake/logs", { namespace: ns, pod: "web-1", container: "web", lines: ["hello from web-1"] });

  const list = await open("/apps/v1/Deployment");
  const ready = cell(list, "web", "ready");
  await ready.filter({ hasText: "3/3" }).waitFor();
  assert.equal(await colorOf(ready), "success");
  await list.close();

  const page = await open(`/apps/v1/Deployment/fake-token/${ns}/web`);
  const summary = page.getByTestId("replica-summary");
  await summary.getByText("3 desired").waitFor();
  await summary.getByText("3 available").waitFor();
  await page.locator("[data-testid=pods-panel] [role=row][data-row]").nth(2).waitFor();
  await page.getByText("RollingUpdate (surge: 25%, unavailable: 25%)").waitFor();
  // One refresh brings the pods' usage to the container's card.
  await load(
    ...[1, 2, 3].map((i) => ({
      apiVersion: "metrics.k8s.io/v1beta1",
      kind: "PodMetrics",
      metadata: { namespace: ns, name: `web-${i}` },
      timestamp: new Date().toISOString(),
      window: "30s",
      containers: [{ name: "web", usage: { cpu: "50m", memory: "32Mi" } }],
    })),
  );
  await page.getByRole("button", { name: "Refresh Metrics" }).click();
  const cpu = page.locator("[data-testid=container-card][data-container=web] [data-testid=container-cpu]");
  await cpu.getByTestId("usage-bar").waitFor();
  assert.match(await cpu.textContent(), /150m/);
  await screenshotThemes(page, SHOTS, "workload-deployment");

  // The image: one patch that tests the container's name, then replaces the image.
  await control("DELETE", "/_fake/journal");
  const card = page.locator("[data-testid=container-card][data-container=web]");
  await card.getByTestId("image-version").filter({ hasText: "1.25" }).click();
  const version = card.getByRole("textbox", { name: "Image version" });
  await version.fill("1.26");
  await version.press("Enter");
  await card.getByTestId("image-version").filter({ hasText: "1.26" }).waitFor();
  let patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].contentType, "application/json-patch+json");
  assert.deepEqual(JSON.parse(patches[0].body), [
    { op: "test", path: "/spec/template/spec/containers/0/name", value: "web" },
    { op: "replace", path: "/spec/template/spec/containers/0/image", value: "nginx:1.26" },
  ]);
  await card.getByTestId("image-version").click();
  await version.fill("sha256:abc");
  await version.press("Enter");
  await card.getByTestId("image-version").filter({ hasText: "sha256:abc" }).waitFor();
  patches = await journal((e) => e.method === "PATCH");
  assert.equal(JSON.parse(patches[1].body)[1].value, "nginx@sha256:abc");
  // Escape gives both parts back.
  await card.getByTestId("image-name").click();
  await card.getByRole("textbox", { name: "Image name" }).fill("other");
  await card.getByRole("textbox", { name: "Image name" }).press("Escape");
  await card.getByTestId("image-name").filter({ hasText: /^nginx$/ }).waitFor();
  assert.equal((await journal((e) => e.method === "PATCH")).length, 2);

  // Revisions, newest first; the one in use cannot be rolled back to.
  await page.getByRole("tab", { name: "Revisions" }).click();
  const revisions = page.locator("[data-testid=revisions] [role=row][data-row]");
  await revisions.nth(1).waitFor();
  assert.deepEqual(await page.locator("[data-testid=revisions] [role=row][data-row] [data-column=revision]").allTextContents(), ["2", "1"]);
  await screenshotThemes(page, SHOTS, "workload-revisions");
  await revisions.nth(0).click({ button: "right" });
  assert.equal(await page.getByRole("menuitem", { name: "Rollback" }).isDisabled(), true);
  await page.keyboard.press("Escape");
  await revisions.nth(1).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Rollback" }).click();
  await page.getByText("Are you sure you want to roll back to revision 1?").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Rollback" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  const undo = await calls(page, "rollout_undo");
  assert.equal(undo.length, 1);
  assert.deepEqual(undo[0].args, { context: "fake-token", kind: "Deployment", apiVersion: "apps/v1", namespace: ns, name: "web", revision: 1 });
  assert.equal(undo[0].answer.kind, "resolve", JSON.stringify(undo[0].answer));
  await page.getByText(`Deployment ${ns}/web will be rolled back to revision 1.`).waitFor();

  await page.getByRole("tab", { name: "Logs" }).click();
  await page.locator("[data-testid=log-list] .log-row").filter({ hasText: "hello from web-1" }).waitFor({ timeout: 15_000 });
  await page.close();
});

test("replica states: Idle at 0, Updating only where updated counts", async () => {
  const ns = freshNamespace("states");
  const rolling = { replicas: 3, readyReplicas: 3, updatedReplicas: 1, availableReplicas: 3 };
  await load(
    namespace(ns),
    deployment(ns, "idle", 0, {}),
    deployment(ns, "rolling", 3, rolling),
    { ...deployment(ns, "db", 3, rolling), kind: "StatefulSet" },
    ...[1, 2].map((revision) => ({
      apiVersion: "apps/v1",
      kind: "ControllerRevision",
      metadata: { namespace: ns, name: `db-${revision}`, ownerReferences: [{ apiVersion: "apps/v1", kind: "StatefulSet", name: "db", uid: `${ns}-db-uid`, controller: true }] },
      revision,
      data: {},
    })),
  );
  const list = await open("/apps/v1/Deployment");
  await cell(list, "idle", "ready").filter({ hasText: "0/0" }).waitFor();
  assert.match(await row(list, "idle").getAttribute("class"), /text-muted/);
  assert.doesNotMatch(await row(list, "rolling").getAttribute("class"), /text-muted/);
  await list.close();

  const idle = await open(`/apps/v1/Deployment/fake-token/${ns}/idle`);
  await idle.getByTestId("replica-summary").getByText("0 desired").waitFor();
  assert.deepEqual(new Set(await idle.locator("[data-testid=replica-summary] [data-status-color]").evaluateAll((els) => els.map((e) => e.dataset.statusColor))), new Set(["none"]));
  await idle.getByText("Idle", { exact: true }).waitFor();
  await idle.close();

  const states = [
    [`/apps/v1/StatefulSet/fake-token/${ns}/db`, "Updating"],
    [`/apps/v1/Deployment/fake-token/${ns}/rolling`, "Running"],
  ];
  for (const [path, word] of states) {
    const page = await open(path);
    await page.locator("[data-field=Status]").getByText(word, { exact: true }).waitFor();
    if (path.includes("StatefulSet")) {
      // A StatefulSet's revisions are its ControllerRevisions, newest first; any of them can be rolled back to.
      await page.getByRole("tab", { name: "Revisions" }).click();
      const cells = page.locator("[data-testid=revisions] [role=row][data-row] [data-column=revision]");
      await cells.nth(1).waitFor();
      assert.deepEqual(await cells.allTextContents(), ["2", "1"]);
      await page.locator("[data-testid=revisions] [role=row][data-row]").first().click({ button: "right" });
      assert.equal(await page.getByRole("menuitem", { name: "Rollback" }).isDisabled(), false);
      await page.keyboard.press("Escape");
    }
    await page.close();
  }
});

test("Jobs: failures against the backoff limit, a running Job's duration ticks", async () => {
  const ns = freshNamespace("jobs");
  const job = (name, backoffLimit, failed, status = {}) => ({
    apiVersion: "batch/v1",
    kind: "Job",
    metadata: { namespace: ns, name },
    spec: { backoffLimit, template: { spec: { restartPolicy: "Never", containers: [{ name: "run", image: "busybox" }] } } },
    status: { failed, active: 1, startTime: new Date(Date.now() - 65_000).toISOString(), ...status },
  });
  await load(namespace(ns), job("retrying", 6, 2), job("strict", 0, 1));
  const page = await open("/batch/v1/Job");
  const failures = cell(page, "retrying", "failures");
  await failures.filter({ hasText: "2/6" }).waitFor();
  assert.equal(await colorOf(failures), "none");
  await cell(page, "strict", "failures").filter({ hasText: "1/0" }).waitFor();
  assert.equal(await colorOf(cell(page, "strict", "failures")), "error");
  const duration = cell(page, "retrying", "duration");
  const first = await duration.textContent();
  assert.match(first, /^1m \d+s$/);
  await page.waitForFunction(([n, before]) => {
    const rowEl = [...document.querySelectorAll("[role=row][data-row]")].find((r) => r.textContent.includes(n));
    return rowEl && rowEl.querySelector("[data-column=duration]").textContent !== before;
  }, ["retrying", first]);
  await screenshotThemes(page, SHOTS, "workload-jobs");
  await page.close();
});

test("CronJobs: next run in the zone, the schedule in words kept, a manual run, suspend", async () => {
  const ns = freshNamespace("cron");
  const longName = "n".repeat(52);
  const cronJob = (name, more = {}, status = {}) => ({
    apiVersion: "batch/v1",
    kind: "CronJob",
    metadata: { namespace: ns, name, uid: `${name.slice(0, 8)}-uid` },
    spec: {
      schedule: "*/5 * * * *",
      timeZone: "Europe/Berlin",
      jobTemplate: { metadata: { labels: { from: "cron" } }, spec: { template: { spec: { restartPolicy: "Never", containers: [{ name: "run", image: "busybox" }] } } } },
      ...more,
    },
    status,
  });
  await load(
    namespace(ns),
    cronJob("nightly"),
    cronJob("forbid", { concurrencyPolicy: "Forbid" }, { active: [{ name: "forbid-1", namespace: ns }] }),
    cronJob(longName),
  );
  const list = await open("/batch/v1/CronJob");
  await cell(list, "nightly", "nextRun").filter({ hasText: /^in \d+m|^in \d+s/ }).waitFor();
  await cell(list, "forbid", "nextRun").filter({ hasText: "-" }).waitFor();
  await cell(list, "nightly", "schedule").getByText("*/5 * * * *").click();
  await cell(list, "nightly", "schedule").getByText("Every 5 minutes").waitFor();
  await list.reload();
  await cell(list, "nightly", "schedule").getByText("Every 5 minutes").waitFor();
  await screenshotThemes(list, SHOTS, "workload-cronjobs");

  // A manual run of a long-named CronJob.
  await control("DELETE", "/_fake/journal");
  await row(list, longName).click({ button: "right" });
  await list.getByRole("menuitem", { name: "Trigger" }).click();
  const dialog = list.getByTestId("trigger-dialog");
  const input = dialog.getByRole("textbox", { name: "Job Name" });
  const name = await input.inputValue();
  assert.match(name, new RegExp(`^${"n".repeat(49)}-[a-z0-9]{6}-manual$`));
  await screenshotThemes(list, SHOTS, "workload-trigger");
  await list.getByRole("button", { name: "Create Job" }).click();
  await list.getByText(`Job ${name} created.`).waitFor();
  const posts = await journal((e) => e.method === "POST" && e.path === `/apis/batch/v1/namespaces/${ns}/jobs`);
  assert.equal(posts.length, 1);
  const sent = JSON.parse(posts[0].body);
  assert.ok(sent.metadata.name.length <= 63);
  assert.equal(sent.metadata.annotations["cronjob.kubernetes.io/instantiate"], "manual");
  assert.deepEqual(sent.metadata.ownerReferences, [{ apiVersion: "batch/v1", kind: "CronJob", controller: true, name: longName, uid: `${longName.slice(0, 8)}-uid` }]);
  await list.close();

  const page = await open(`/batch/v1/CronJob/fake-token/${ns}/${longName}`);
  await page.locator("[data-testid=jobs-panel] [role=row][data-row]").filter({ hasText: name }).waitFor();
  // The YAML mode is the code editor, starting from the Job the form would
  // send; what does not parse says why; the dialog's keys work from inside it.
  await page.getByTestId("action-bar").getByRole("button", { name: "Trigger" }).click();
  await page.getByRole("button", { name: "Edit YAML" }).click();
  const yamlLines = page.locator("[data-testid=trigger-yaml] .view-lines");
  await yamlLines.filter({ hasText: "cronjob.kubernetes.io/instantiate: manual" }).waitFor();
  await screenshotThemes(page, SHOTS, "workload-trigger-yaml");
  await yamlLines.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("broken: a: b");
  await page.getByTestId("yaml-error").getByText("YAML Error").waitFor();
  assert.equal(await page.getByRole("button", { name: "Create Job" }).isDisabled(), true);
  for (let i = 0; i < "broken: a: b".length; i++) await page.keyboard.press("Backspace");
  await page.getByTestId("yaml-error").waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Hide YAML" }).click();
  await page.getByRole("textbox", { name: "Job Name" }).waitFor();
  await page.getByRole("button", { name: "Edit YAML" }).click();
  await yamlLines.filter({ hasText: "cronjob.kubernetes.io/instantiate: manual" }).click();
  await page.keyboard.press("Escape");
  await page.getByTestId("trigger-dialog").waitFor({ state: "detached" });
  // Ctrl+Enter in the editor creates the Job it holds.
  await control("DELETE", "/_fake/journal");
  await page.getByTestId("action-bar").getByRole("button", { name: "Trigger" }).click();
  await page.getByRole("button", { name: "Edit YAML" }).click();
  await yamlLines.filter({ hasText: "cronjob.kubernetes.io/instantiate: manual" }).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("# typed");
  await page.keyboard.press("Control+Enter");
  await page.getByText(/^Job .+-manual created\.$/).waitFor();
  assert.equal((await journal((e) => e.method === "POST" && e.path === `/apis/batch/v1/namespaces/${ns}/jobs`)).length, 1);
  await page.close();

  const nightly = await open(`/batch/v1/CronJob/fake-token/${ns}/nightly`);
  await control("DELETE", "/_fake/journal");
  await nightly.getByTestId("action-bar").getByRole("button", { name: "Suspend" }).click();
  await nightly.getByText(`CronJob ${ns}/nightly has suspended scheduled jobs.`).waitFor();
  const suspend = await journal((e) => e.method === "PATCH");
  assert.equal(suspend.length, 1);
  assert.equal(suspend[0].contentType, "application/merge-patch+json");
  assert.deepEqual(JSON.parse(suspend[0].body), { spec: { suspend: true } });
  await nightly.locator("[data-field=Suspended]").getByText("Paused").waitFor();
  await nightly.getByTestId("action-bar").getByRole("button", { name: "Resume" }).waitFor();
  await nightly.close();
});
