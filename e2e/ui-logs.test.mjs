// The log viewer in the browser: merged streams held until all answer, live
// lines, pause and resume, find and filter, containers, workloads, export and
// the histogram, against the fake API server's logs and journal.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "./harness.mjs";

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

async function until(what, check, timeout = 10_000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${what}: not seen within ${timeout} ms (last ${JSON.stringify(last)})`);
}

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
