// The log viewer in the browser: merged streams held until all answer, live
// lines, pause and resume, find and filter, containers, workloads, export and
// the histogram, against the fake API server's logs and journal.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, launchBrowser, recordCalls, startApp, startFakeCluster, until } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  env.cluster = await startFakeCluster();
  env.app = await startApp({ env: { KUBECONFIG: env.cluster.kubeconfig } });
  env.browser = await launchBrowser();
  await recordCalls(env.browser);
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
});

const control = (method, path, body) => env.cluster.control(method, path, body);
let serial = 0;
const freshNamespace = (what) => `${what}-${++serial}`;

function pod(namespace, name, containers = ["app"], more = {}) {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace, name, labels: more.labels ?? {} },
    spec: {
      restartPolicy: more.restartPolicy ?? "Always",
      initContainers: (more.init ?? []).map((n) => ({ name: n, image: "i" })),
      containers: containers.map((n) => ({ name: n, image: "i" })),
    },
    status: { phase: more.phase ?? "Running", containerStatuses: more.containerStatuses },
  };
}
const load = (...objects) => control("POST", "/_fake/objects", objects);
const logs = (namespace, name, container, body) => control("POST", "/_fake/logs", { namespace, pod: name, container, ...body });
const logPath = (namespace, name) => `/api/v1/namespaces/${namespace}/pods/${name}/log`;

async function logRequests(namespace, name) {
  const journal = await control("GET", "/_fake/journal");
  return (journal.requests ?? journal).filter((r) => r.path === logPath(namespace, name));
}

const logsUrl = (query) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(`/logs?${query}`)}#key=${env.app.key}`;
const podsQuery = (namespace, names) =>
  `pods=${encodeURIComponent(JSON.stringify(names.map((name) => ({ context: "fake-token", namespace, name }))))}`;

const rows = (page) => page.locator("[data-testid=log-list] .log-row");
const pods = (page) => page.locator("[data-testid=log-list] .log-row .log-pod").allTextContents();
// The shown bodies without the level tag the parser puts in front.
const bodies = async (page) =>
  (await page.locator("[data-testid=log-list] .log-row .log-body").allTextContents()).map((t) => t.replace(/^\[[^\]]*\] /, ""));
const status = (page) => page.getByTestId("log-status");

// A whole second a minute ago, so every line lies within the default history.
function baseSecond() {
  return Math.floor(Date.now() / 1000) * 1000 - 60_000;
}
const iso = (ms) => new Date(ms).toISOString();

test("two streams: held until both answer, merged by instant, then followed", async () => {
  const ns = freshNamespace("merge");
  await load(pod(ns, "api-7d9f8-xk2p"), pod(ns, "api-7d9f8-ab12"));
  const t0 = baseSecond();
  await logs(ns, "api-7d9f8-xk2p", "app", {
    stamps: "kubelet",
    lines: [
      { text: "first from xk2p", time: iso(t0) },
      { text: "third from xk2p", time: iso(t0 + 1250) },
    ],
  });
  await logs(ns, "api-7d9f8-ab12", "app", { stamps: "kubelet", lines: [{ text: "second from ab12", time: iso(t0 + 500) }] });
  await control("POST", "/_fake/faults", { path: logPath(ns, "api-7d9f8-ab12"), delay_ms: 3000, times: 1 });

  const page = await env.browser.open(logsUrl(podsQuery(ns, ["api-7d9f8-xk2p", "api-7d9f8-ab12"])));
  await status(page).filter({ hasText: "Connecting 1/2" }).waitFor({ timeout: 10_000 });
  assert.equal(await rows(page).count(), 0);

  await until("three rows", async () => (await rows(page).count()) === 3, 10_000);
  assert.deepEqual(await pods(page), ["xk2p", "ab12", "xk2p"]);
  assert.deepEqual(await bodies(page), ["first from xk2p", "second from ab12", "third from xk2p"]);

  const appended = Date.now();
  await logs(ns, "api-7d9f8-xk2p", "app", { lines: ["appended later"] });
  await until("the appended line", async () => (await bodies(page)).at(-1) === "appended later", 5000);
  assert.ok(Date.now() - appended < 1500, `shown after ${Date.now() - appended} ms`);

  // The first fetch of each stream asks for the default history.
  for (const name of ["api-7d9f8-ab12", "api-7d9f8-xk2p"]) {
    const [first] = await logRequests(ns, name);
    assert.match(first.query, /sinceSeconds=300/, name);
  }
  await page.screenshot({ path: join(SHOTS, "logs-two-pods.png") });
  await page.close();
});

async function openOne(ns, name, lines, more = {}) {
  await load(pod(ns, name, more.containers ?? ["app"], more));
  if (lines) await logs(ns, name, more.containers?.[0] ?? "app", { lines });
  const page = await env.browser.open(logsUrl(podsQuery(ns, [name])));
  return page;
}
const button = (page, name) => page.getByRole("button", { name, exact: true });
const findStatus = (page) => page.getByTestId("find-status");
async function waitForStatus(page, text) {
  await findStatus(page).filter({ hasText: new RegExp(`^${text}$`) }).waitFor({ timeout: 5000 });
}

test("pause and resume: nothing while paused, then each line once; history choices", async () => {
  const ns = freshNamespace("pause");
  const page = await openOne(ns, "web", ["one", "two"]);
  await until("two rows", async () => (await bodies(page)).length === 2);
  await button(page, "Pause Streaming").click();
  await logs(ns, "web", "app", { lines: ["three", "four"] });
  await page.waitForTimeout(1000);
  assert.deepEqual(await bodies(page), ["one", "two"]);

  await button(page, "Resume Streaming").click();
  await until("both lines", async () => (await bodies(page)).length >= 4);
  await page.waitForTimeout(500);
  assert.deepEqual(await bodies(page), ["one", "two", "three", "four"]);
  const starts = await calls(page, "start_log_stream");
  const resumed = starts.at(-1).args;
  assert.equal(resumed.sinceSeconds, null);
  assert.match(resumed.sinceTime, /^\d{4}-\d\d-\d\dT/);
  const [fetch] = (await logRequests(ns, "web")).filter((r) => r.query.includes("sinceTime") && !r.query.includes("follow=true"));
  assert.ok(fetch, "a fetch since the last stamp");
  assert.doesNotMatch(fetch.query, /sinceSeconds/);

  await control("DELETE", "/_fake/journal");
  await page.getByRole("button", { name: "Logs Since" }).click();
  await page.getByRole("menuitem", { name: "Live Tail" }).click();
  await until("a Live Tail stream", async () => (await calls(page, "start_log_stream")).at(-1).args.sinceSeconds === 0);
  await page.waitForTimeout(500);
  assert.equal((await logRequests(ns, "web")).filter((r) => !r.query.includes("follow=true")).length, 0, "no initial fetch");

  await page.getByRole("button", { name: "Logs Since" }).click();
  await page.getByRole("menuitem", { name: "All Logs" }).click();
  await until("an All Logs stream", async () => (await calls(page, "start_log_stream")).at(-1).args.sinceSeconds === null);
  await until("the whole log", async () => (await bodies(page)).length === 4);
  const [all] = (await logRequests(ns, "web")).filter((r) => !r.query.includes("follow=true"));
  assert.doesNotMatch(all.query, /sinceSeconds/);
  // The history is a setting: back to the default for the tests after this one.
  await page.getByRole("button", { name: "Logs Since" }).click();
  await page.getByRole("menuitem", { name: "5m" }).click();
  await page.close();
});

test("find, match case, regex, filter and inverse; text shows as typed", async () => {
  const ns = freshNamespace("find");
  const lines = Array.from({ length: 60 }, (_, i) =>
    i % 8 === 0 && i < 56 ? `${i < 16 ? "Timeout" : "timeout"} after ${i}s` : i === 5 ? "<img src=x onerror=alert(1)> ɛxɜ" : `ok ${i}`,
  );
  const page = await openOne(ns, "web", lines);
  await until("60 rows", async () => (await bodies(page)).length === 60);
  const box = page.getByPlaceholder("Find logs...");
  await box.fill("timeout");
  await waitForStatus(page, "7 matches");
  await box.press("Enter");
  await waitForStatus(page, "1 of 7");
  await box.press("Shift+Enter");
  await box.press("Shift+Enter");
  await waitForStatus(page, "6 of 7");
  await page.screenshot({ path: join(SHOTS, "logs-find.png") });

  await button(page, "Match Case").click();
  await waitForStatus(page, "5 matches");
  await button(page, "Match Case").click();
  await button(page, "Use Regex").click();
  await box.fill("time(out");
  await waitForStatus(page, "No Matches");
  assert.equal(await page.locator("[data-testid=log-list] mark").count(), 0);
  await button(page, "Use Regex").click();
  await box.fill("timeout");
  await waitForStatus(page, "7 matches");

  await button(page, "Toggle Filter").click();
  await waitForStatus(page, "7 logs");
  await button(page, "Toggle Inverse Filter").click();
  await waitForStatus(page, "53 logs");
  await button(page, "Toggle Find").click();
  await box.fill("");

  const shown = page.locator("[data-testid=log-list] .log-body", { hasText: "onerror" });
  assert.match(await shown.textContent(), /<img src=x onerror=alert\(1\)> ɛxɜ$/);
  assert.equal(await page.locator("[data-testid=log-list] img").count(), 0);
  assert.equal(await shown.locator("mark").count(), 0);
  await page.close();
});

test("containers: the picker's counts, a deselection restarts, the choice is kept", async () => {
  const ns = freshNamespace("containers");
  await load(pod(ns, "web", ["app", "sidecar"], { init: ["init"] }));
  for (const c of ["init", "app", "sidecar"]) await logs(ns, "web", c, { lines: [`from ${c}`] });
  const page = await env.browser.open(logsUrl(podsQuery(ns, ["web"])));
  const picker = page.getByRole("button", { name: "Pods & Containers" });
  await until("the picker", async () => /Pods 1\/1.*2\/3/.test(await picker.textContent()));
  await until("two rows", async () => (await bodies(page)).length === 2);
  const before = (await calls(page, "start_log_stream")).length;

  await picker.click();
  await page.getByRole("menuitem", { name: "sidecar" }).click();
  await until("restarted", async () => (await calls(page, "start_log_stream")).length === before + 1);
  assert.equal((await calls(page, "abort_watcher")).length >= 2, true, "every stream stopped");
  await until("app alone", async () => JSON.stringify(await bodies(page)) === JSON.stringify(["from app"]));
  await page.close();

  const again = await env.browser.open(logsUrl(podsQuery(ns, ["web"])));
  await until("app alone again", async () => JSON.stringify(await bodies(again)) === JSON.stringify(["from app"]));
  const started = (await calls(again, "start_log_stream")).map((c) => c.args.containerName);
  assert.deepEqual(started, ["app"]);
  // Back to the defaults for the tests after this one.
  await again.getByRole("button", { name: "Pods & Containers" }).click();
  await again.getByRole("menuitem", { name: "sidecar" }).click();
  await again.close();
});

test("workloads: the matching pods stream; texts for no pods and unknown pods", async () => {
  const ns = freshNamespace("workloads");
  await load(
    { apiVersion: "apps/v1", kind: "Deployment", metadata: { namespace: ns, name: "web" }, spec: { selector: { matchLabels: { app: "web" } } } },
    { apiVersion: "apps/v1", kind: "Deployment", metadata: { namespace: ns, name: "empty" }, spec: { selector: {} } },
    pod(ns, "web-1", ["app"], { labels: { app: "web" } }),
    pod(ns, "web-2", ["app"], { labels: { app: "web" } }),
    pod(ns, "db-1", ["app"], { labels: { app: "db" } }),
  );
  for (const p of ["web-1", "web-2", "db-1"]) await logs(ns, p, "app", { lines: [`from ${p}`] });
  const workloads = (names) =>
    `workloads=${encodeURIComponent(JSON.stringify(names.map((name) => ({ context: "fake-token", namespace: ns, name, apiVersion: "apps/v1", kind: "Deployment" }))))}`;
  const page = await env.browser.open(logsUrl(workloads(["web"])));
  await until("two pods", async () => (await bodies(page)).length === 2);
  assert.deepEqual((await bodies(page)).sort(), ["from web-1", "from web-2"]);
  assert.deepEqual((await calls(page, "start_log_stream")).map((c) => c.args.podName).sort(), ["web-1", "web-2"]);
  await page.close();

  const empty = await env.browser.open(logsUrl(workloads(["empty"])));
  await empty.getByText("No pods found for the selected deployments.").waitFor({ timeout: 10_000 });
  await empty.close();
  const garbage = await env.browser.open(logsUrl("pods=garbage"));
  await garbage.getByText("The selected pods are no longer available.").waitFor({ timeout: 10_000 });
  await garbage.close();
});

test("export as CSV: preview, a download of exactly the rows, a cancelled dialog", async () => {
  const ns = freshNamespace("export");
  const page = await openOne(ns, "web", ['said "hi"', "plain line"]);
  await until("two rows", async () => (await bodies(page)).length === 2);
  await button(page, "Insert Separator").click();
  await button(page, "Export Logs").click();
  const panel = page.getByRole("dialog", { name: "Export" });
  await panel.getByText("2 rows").waitFor();
  await panel.getByRole("radio", { name: "CSV" }).click();
  const preview = await panel.getByTestId("export-preview").textContent();
  assert.ok(preview.startsWith('"Timestamp","Pod","Container","Level","Log"\n'), preview);
  await page.screenshot({ path: join(SHOTS, "logs-export.png") });

  await env.app.queueDialog(null);
  await panel.getByRole("button", { name: "Download" }).click();
  await page.waitForTimeout(300);
  assert.ok(await panel.isVisible(), "a cancelled dialog leaves the panel open");

  const target = join(env.app.home, "web-logs.csv");
  await env.app.queueDialog([target]);
  await panel.getByRole("button", { name: "Download" }).click();
  await page.getByText("Logs exported!").waitFor({ timeout: 5000 });
  const written = await readFile(target, "utf8");
  const lines = written.split("\n");
  assert.equal(lines.length, 3, written);
  assert.equal(lines[0], '"Timestamp","Pod","Container","Level","Log"');
  assert.match(lines[1], /^"\d{4}-\d\d-\d\dT[\d:.]+Z","web","app","UNRECOGNIZED","said ""hi"""$/);
  assert.match(lines[2], /,"plain line"$/);
  assert.equal(await panel.count(), 0, "the panel closes");
  await page.close();
});

test("histogram: 200 lines over 10 minutes in 10-second bars; a click seeks and stops following", async () => {
  const ns = freshNamespace("histogram");
  const t0 = Math.floor((Date.now() - 11 * 60_000) / 10_000) * 10_000;
  await load(pod(ns, "web"));
  await logs(ns, "web", "app", { lines: Array.from({ length: 200 }, (_, i) => ({ text: `line ${i}`, time: iso(t0 + i * 3000) })) });
  const page = await env.browser.open(logsUrl(podsQuery(ns, ["web"])));
  await page.getByRole("button", { name: "Logs Since" }).click();
  await page.getByRole("menuitem", { name: "30m" }).click();
  const histogram = page.getByTestId("log-histogram");
  await histogram.waitFor({ timeout: 5000 });
  assert.equal(await histogram.getAttribute("data-width"), "10000");
  assert.equal(await page.locator(".log-bar").count(), 60);
  await page.screenshot({ path: join(SHOTS, "logs-histogram.png") });

  const bars = await page.locator(".log-bars").boundingBox();
  await page.mouse.click(bars.x + ((10 + 0.1) / 60) * bars.width, bars.y + bars.height / 2);
  await button(page, "Follow Logs").waitFor({ timeout: 2000 });
  const top = await until("the bucket's first line at the top", async () => {
    const list = await page.getByTestId("log-list").boundingBox();
    const rowsNow = await page.locator("[data-testid=log-list] .log-row").all();
    for (const r of rowsNow) {
      const box = await r.boundingBox();
      if (box && box.y >= list.y - 1 && box.y < list.y + 4) return (await r.locator(".log-body").textContent()).replace(/^\[[^\]]*\] /, "");
    }
    return undefined;
  });
  assert.equal(top, "line 34");
  await page.getByRole("button", { name: "Logs Since" }).click();
  await page.getByRole("menuitem", { name: "5m" }).click();
  await page.close();
});

test("a finished container ends with a notice; Previous shows the previous log or one error row", async () => {
  const ns = freshNamespace("ended");
  const page = await openOne(ns, "job", ["working", "done"], {
    restartPolicy: "Never",
    containerStatuses: [{ name: "app", state: { terminated: { exitCode: 0, reason: "Completed" } } }],
  });
  await until("two rows", async () => (await bodies(page)).length === 2);
  await logs(ns, "job", "app", { end: true });
  const notice = page.locator("[data-testid=log-list] .log-notice");
  await notice.waitFor({ timeout: 10_000 });
  assert.match(await notice.textContent(), /^\[---\] \S/);
  const texts = await page.locator("[data-testid=log-list] .log-body").allTextContents();
  assert.equal(texts.at(-1), await notice.textContent(), "after its lines");
  await page.close();

  const prev = freshNamespace("previous");
  await load(pod(prev, "web"), pod(prev, "fresh"));
  await logs(prev, "web", "app", { lines: ["now"], previous: ["before the restart"] });
  const page2 = await env.browser.open(logsUrl(podsQuery(prev, ["web"])));
  await until("the current log", async () => (await bodies(page2)).includes("now"));
  await page2.getByRole("button", { name: "Logs Since" }).click();
  await page2.getByRole("menuitem", { name: "Previous" }).click();
  await until("the previous log", async () => JSON.stringify(await bodies(page2)) === JSON.stringify(["before the restart"]));
  assert.equal(await page2.getByRole("button", { name: "Logs Since" }).textContent(), "Previous");
  await page2.close();

  const page3 = await env.browser.open(logsUrl(podsQuery(prev, ["fresh"])));
  await until("Previous kept off", async () => (await calls(page3, "start_log_stream")).length === 1);
  await page3.getByRole("button", { name: "Logs Since" }).click();
  await page3.getByRole("menuitem", { name: "Previous" }).click();
  const error = page3.locator("[data-testid=log-list] .log-body.log-error");
  await error.waitFor({ timeout: 5000 });
  await page3.waitForTimeout(1000);
  assert.equal(await error.count(), 1);
  const previousReads = (await logRequests(prev, "fresh")).filter((r) => r.query.includes("previous=true"));
  assert.equal(previousReads.length, 1, "no retry");
  await page3.getByRole("button", { name: "Logs Since" }).click();
  await page3.getByRole("menuitem", { name: "5m" }).click();
  await page3.close();
});

// The rows on screen, top to bottom: whether they cover the list's view
// without gaps, and the text of the first.
const onScreen = (page) =>
  page.evaluate(() => {
    const list = document.querySelector("[data-testid=log-list]");
    if (!list) return {};
    const top = list.getBoundingClientRect().top;
    const bottom = top + list.clientHeight;
    const shown = [...list.querySelectorAll(".log-row")].filter((r) => {
      const b = r.getBoundingClientRect();
      return b.bottom > top && b.top < bottom;
    });
    const boxes = shown.map((r) => r.getBoundingClientRect());
    const joined = boxes.every((b, i) => i === 0 || Math.abs(b.top - boxes[i - 1].bottom) < 1);
    return {
      covered: boxes.length > 0 && joined && boxes[0].top <= top + 0.5 && boxes.at(-1).bottom >= bottom - 0.5,
      first: shown[0]?.querySelector(".log-body")?.textContent.replace(/^\[[^\]]*\] /, ""),
      last: shown.at(-1)?.querySelector(".log-body")?.textContent.replace(/^\[[^\]]*\] /, ""),
    };
  });

test("a long log: a screenful and some more rows in the document; scrolled up, new lines leave the view alone", async () => {
  const ns = freshNamespace("long");
  // 3,000 lines; every hundredth is 700 characters long and wraps.
  const lines = Array.from({ length: 3000 }, (_, i) => (i % 100 === 50 ? { text: `long ${i} `, padTo: 700 } : `line ${i}`));
  const page = await openOne(ns, "web", lines);
  await until("the newest line at the bottom", async () => (await onScreen(page)).last === "line 2999", 15_000);
  const inDocument = await rows(page).count();
  assert.ok(inDocument < 150, `${inDocument} rows in the document`);
  assert.ok((await onScreen(page)).covered, "the view is covered");

  const list = await page.getByTestId("log-list").boundingBox();
  await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
  for (let i = 0; i < 10; i++) await page.mouse.wheel(0, -2500);
  await button(page, "Follow Logs").waitFor({ timeout: 5000 });
  const view = await until("a settled view", async () => {
    const a = await onScreen(page);
    const b = await onScreen(page);
    return a.covered && a.first === b.first && a.first;
  });
  assert.ok(await rows(page).count() < 150);

  await logs(ns, "web", "app", { lines: ["after 1", "after 2"] });
  await page.getByPlaceholder("Find logs...").fill("after");
  await waitForStatus(page, "2 matches");
  assert.equal((await onScreen(page)).first, view, "the view stays where it was");

  await button(page, "Follow Logs").click();
  await until("the newest line", async () => (await onScreen(page)).last === "after 2");
  assert.equal(await button(page, "Follow Logs").count(), 0);
  await page.getByPlaceholder("Find logs...").fill("");
  await page.close();
});

async function shoot(page, name) {
  for (const theme of ["dark", "light"]) {
    await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
    await page.screenshot({ path: join(SHOTS, `logs-${name}-${theme}.png`) });
  }
}

test("a stream that keeps failing shows Reconnecting; screenshots of the viewer", async () => {
  const ns = freshNamespace("shots");
  const names = ["api-7d9f8-xk2p", "api-7d9f8-ab12", "api-7d9f8-q9zt"];
  await load(...names.map((n) => pod(ns, n, ["api", "proxy"])));
  for (const n of names) for (const c of ["api", "proxy"]) await logs(ns, n, c, { generate: { count: 60 } });
  const page = await env.browser.open(logsUrl(podsQuery(ns, names)));
  await until("the lines", async () => (await rows(page).count()) > 50);
  await page.waitForTimeout(400);
  await shoot(page, "three-pods");
  await page.getByRole("button", { name: "Pods & Containers" }).click();
  await shoot(page, "picker");
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 700);
  await page.getByRole("button", { name: "Filter by Log Level" }).click();
  await shoot(page, "levels");
  await page.mouse.click(5, 700);
  await page.getByTestId("log-viewer").getByRole("button", { name: "Settings" }).click();
  await page.getByRole("menuitem", { name: "Full Screen" }).click();
  await shoot(page, "full-screen");
  await button(page, "Exit Full Screen").click();
  await page.close();

  const failing = freshNamespace("failing");
  await load(pod(failing, "web-a"), pod(failing, "web-b"));
  await control("POST", "/_fake/faults", { path: logPath(failing, "web-b"), status: 500, message: "backend down" });
  const page2 = await env.browser.open(logsUrl(podsQuery(failing, ["web-a", "web-b"])));
  await status(page2).filter({ hasText: "Reconnecting 1/2" }).waitFor({ timeout: 10_000 });
  await page2.getByText("Reconnecting 1 of 2").waitFor();
  await shoot(page2, "reconnecting");
  await control("DELETE", "/_fake/faults");
  await page2.close();
});
