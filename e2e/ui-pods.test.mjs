// The pod list and the pod page against the fake: status words and their
// colours, the pod cells, the page's tabs, scheduling texts, a container's
// probes, ports, environment and its failures.
import assert from "node:assert/strict";
import { join } from "node:path";
import { test } from "node:test";

import { calls, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const env = useApp({ cluster: true });
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const ago = (ms) => new Date(Date.now() - ms).toISOString().replace(/\.\d+Z$/, "Z");
const meta = (name, extra = {}) => ({ name, namespace: "default", creationTimestamp: ago(3_600_000), ...extra });
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;

const waiting = (name, reason, more = {}) => ({ name, ready: false, restartCount: 0, state: { waiting: { reason } }, ...more });
const running = (name, more = {}) => ({ name, ready: true, started: true, restartCount: 0, state: { running: { startedAt: ago(600_000) } }, ...more });
const pod = (name, spec, status, extra = {}) => ({ apiVersion: "v1", kind: "Pod", metadata: meta(name, extra), spec, status });
const one = (image = "nginx:1.25") => ({ containers: [{ name: "app", image }], nodeName: "node-1" });

const FIXTURES = [
  pod(
    "crash",
    one(),
    {
      phase: "Running",
      podIP: "10.1.0.7",
      containerStatuses: [
        waiting("app", "CrashLoopBackOff", { restartCount: 7, lastState: { terminated: { reason: "Error", exitCode: 1, finishedAt: ago(60_000) } } }),
      ],
    },
    { ownerReferences: [{ apiVersion: "apps/v1", kind: "ReplicaSet", name: "web-5d8", uid: "rs-1", controller: true }] },
  ),
  pod(
    "init-pull",
    { initContainers: [{ name: "setup", image: "busybox" }], containers: [{ name: "app", image: "nginx" }] },
    { phase: "Pending", initContainerStatuses: [waiting("setup", "ErrImagePull")], containerStatuses: [waiting("app", "PodInitializing")] },
  ),
  pod("leaving", one(), { phase: "Running", containerStatuses: [running("app")] }, { deletionTimestamp: ago(1000), finalizers: ["example.com/hold"] }),
  pod("done", one(), { phase: "Succeeded", containerStatuses: [{ name: "app", ready: false, restartCount: 0, state: { terminated: { reason: "Completed", exitCode: 0 } } }] }),
  pod("healthy", one(), { phase: "Running", podIP: "10.1.0.9", containerStatuses: [running("app")] }),
];

// Three containers and a sidecar, with placement rules and a rich first container.
const WEB = pod(
  "web-0",
  {
    nodeName: "node-1",
    serviceAccountName: "web",
    affinity: { nodeAffinity: { requiredDuringSchedulingIgnoredDuringExecution: { nodeSelectorTerms: [{ matchExpressions: [{ key: "zone", operator: "In", values: ["a", "b"] }] }] } } },
    tolerations: [{ operator: "Exists", effect: "NoExecute", tolerationSeconds: 300 }],
    initContainers: [{ name: "proxy", image: "envoy:1.30", restartPolicy: "Always" }, { name: "migrate", image: "busybox" }],
    containers: [
      {
        name: "app",
        image: "nginx:1.25",
        ports: [{ name: "http", containerPort: 8080 }],
        resources: { limits: { memory: "512Mi", cpu: "500m" }, requests: { cpu: "250m", memory: "256Mi" } },
        livenessProbe: { httpGet: { port: "http", path: "healthz" }, initialDelaySeconds: 5 },
        envFrom: [{ secretRef: { name: "absent-secret", optional: true } }],
        env: [
          { name: "MEMORY_MI", valueFrom: { resourceFieldRef: { resource: "limits.memory", divisor: "1Mi" } } },
          { name: "MEMORY_BYTES", valueFrom: { resourceFieldRef: { resource: "limits.memory" } } },
          { name: "PASSWORD", valueFrom: { secretKeyRef: { name: "creds", key: "password" } } },
          { name: "MODE", valueFrom: { configMapKeyRef: { name: "missing-config", key: "mode" } } },
          { name: "POD_IP", valueFrom: { fieldRef: { fieldPath: "status.podIP" } } },
        ],
        volumeMounts: [{ name: "settings", mountPath: "/etc/web" }],
      },
      { name: "worker", image: "worker:2" },
      { name: "metrics", image: "exporter:1" },
    ],
    volumes: [{ name: "settings", configMap: { name: "web-settings" } }],
  },
  {
    phase: "Running",
    podIP: "10.1.2.3",
    qosClass: "Burstable",
    startTime: ago(3_600_000),
    initContainerStatuses: [
      running("proxy", { image: "envoy:1.30" }),
      { name: "migrate", ready: false, restartCount: 0, state: { terminated: { reason: "Completed", exitCode: 0 } } },
    ],
    containerStatuses: [running("app", { image: "nginx:1.25" }), running("worker"), running("metrics")],
  },
  { labels: { app: "web" } },
);

const SERVICES = [
  { apiVersion: "v1", kind: "Service", metadata: meta("web"), spec: { selector: { app: "web" }, ports: [{ port: 80, targetPort: 8080 }] } },
  { apiVersion: "v1", kind: "Service", metadata: meta("db"), spec: { selector: { app: "db" }, ports: [{ port: 80, targetPort: 8080 }] } },
];
const SECRET = { apiVersion: "v1", kind: "Secret", metadata: meta("creds"), type: "Opaque", data: { password: Buffer.from("s3cret-value").toString("base64") } };

async function open(path, width = 1600, height = 900) {
  const page = await env.browser.open(at(path));
  await page.setViewportSize({ width, height });
  return page;
}

const rowNamed = (page, name) =>
  page
    .locator("[data-tab]:not([hidden]) [data-testid=resource-table] [role=row]", {
      has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
    })
    .first();
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);

test("pod list: status words and colours, ready, restarts, controller, inactive completed rows", async () => {
  await load(...FIXTURES);
  const page = await open("/v1/Pod");
  await rowNamed(page, "healthy").waitFor();
  const cases = [
    // name, status, its colour, ready, ready colour
    ["crash", "CrashLoopBackOff", "error", "0/1", "error"],
    ["init-pull", "ErrImagePull", "error", "0/1", "error"],
    ["leaving", "Terminating", "info", "1/1", "success"],
    ["done", "Completed", "muted", "0/1", "muted"],
    ["healthy", "Running", "success", "1/1", "success"],
  ];
  for (const [name, status, color, ready, readyColor] of cases) {
    const s = cell(page, name, "status").locator("[data-status-color]");
    assert.equal(await s.textContent(), status, name);
    assert.equal(await s.getAttribute("data-status-color"), color, name);
    const r = cell(page, name, "ready").locator("[data-color]");
    assert.equal(await r.textContent(), ready, name);
    assert.equal(await r.getAttribute("data-color"), readyColor, name);
  }
  assert.equal(await cell(page, "crash", "restarts").locator("[data-color]").getAttribute("data-color"), "warning");
  assert.equal(await cell(page, "crash", "restarts").textContent(), "7");
  assert.equal(await cell(page, "crash", "lastRestartReason").textContent(), "Error (1)");
  assert.equal(await cell(page, "crash", "lastRestart").locator("[data-color]").getAttribute("data-color"), "warning");
  assert.equal(await cell(page, "crash", "owner").textContent(), "ReplicaSet");
  assert.equal(await cell(page, "healthy", "owner").textContent(), "-");
  assert.equal(await cell(page, "healthy", "ip").textContent(), "10.1.0.9");
  assert.equal(await cell(page, "healthy", "node").locator("a").textContent(), "node-1");
  const muted = (name) => rowNamed(page, name).evaluate((el) => el.className.includes("text-muted"));
  assert.equal(await muted("done"), true, "a completed pod's row is inactive");
  assert.equal(await muted("crash"), false);
  await screenshotThemes(page, SCREENSHOTS, "pods-list");

  // The row menu in order; Shell of a one-container pod acts at once, of a larger pod opens its containers.
  await rowNamed(page, "crash").click({ button: "right" });
  const menu = page.getByTestId("context-menu");
  await menu.waitFor();
  const entries = await menu.locator(":scope > [role=menuitem], :scope > [role=separator], :scope > div > [role=menuitem]").evaluateAll((els) =>
    els.map((e) => (e.getAttribute("role") === "separator" ? "|" : e.querySelector("span.flex-1")?.textContent ?? e.textContent.trim())),
  );
  assert.deepEqual(entries, ["Logs", "Shell", "Attach", "Debug", "Port Forward", "|", "Open", "Open in New Tab", "Open in New Window", "|", "Add to Favorites", "View YAML", "|", "Delete"]);
  assert.equal(await menu.getByRole("menuitem", { name: "Shell" }).getAttribute("aria-haspopup"), null);
  await page.keyboard.press("Escape");
  await load(WEB);
  await rowNamed(page, "web-0").click({ button: "right" });
  await menu.getByRole("menuitem", { name: "Shell" }).hover();
  assert.equal(await menu.getByRole("menuitem", { name: "Shell" }).getAttribute("aria-haspopup"), "menu");
  await menu.getByRole("menuitem", { name: "worker" }).waitFor();
  await page.keyboard.press("Escape");
  await page.close();
});

const WEB_METRICS = {
  apiVersion: "metrics.k8s.io/v1beta1",
  kind: "PodMetrics",
  metadata: { name: "web-0", namespace: "default" },
  timestamp: ago(0),
  window: "30s",
  containers: [{ name: "app", usage: { cpu: "120m", memory: "300Mi" } }],
};

test("pod page: the containers drop-down with the sidecar, scheduling texts, cards with usage", async () => {
  await load(WEB, WEB_METRICS);
  const page = await open("/v1/Pod/fake-token/default/web-0");
  await page.locator("[data-testid=overview]").waitFor();
  const group = page.locator("[data-tab-group=Containers]");
  assert.deepEqual(await group.locator("option:not([hidden])").allTextContents(), ["proxy", "app", "worker", "metrics"]);
  assert.deepEqual(await page.locator("[data-testid=detail-tabs] button[role=tab]").allTextContents(), ["Overview", "Logs", "YAML", "Events"]);
  const lines = await page.locator("[data-testid=scheduling] [data-testid=scheduling-line]").allTextContents();
  assert.ok(lines.includes("zone In [a, b]"), lines.join(" | "));
  assert.ok(lines.includes("All Taints: Exists (NoExecute) for 300s"), lines.join(" | "));
  assert.deepEqual(await page.locator("[data-testid=container-group]").evaluateAll((els) => els.map((e) => e.dataset.group)), ["Containers", "Init Containers"]);
  const app = page.locator("[data-testid=container-card][data-container=app]");
  assert.match(await app.locator("[data-testid=container-status]").innerText(), /Running\s+Started\s+Ready/);
  const migrate = page.locator("[data-testid=container-card][data-container=migrate] [data-testid=container-status]");
  assert.equal(await migrate.innerText(), "Completed");
  // The shell buttons need a running container: the running sidecar has them, the finished init container not.
  const shellButton = (name) => page.locator(`[data-testid=container-card][data-container=${name}]`).getByRole("button", { name: "Open Shell" });
  assert.equal(await shellButton("proxy").isEnabled(), true);
  assert.equal(await shellButton("migrate").isEnabled(), false);
  assert.equal(await page.locator("[data-field=Phase] [data-testid=phase]").textContent(), "Running");
  // The first automatic metrics refresh fills the card's usage and its bar against the container's own allocation.
  const cpu = app.locator("[data-testid=usage-box][data-title='CPU Usage']");
  await cpu.locator("[data-testid=usage-bar]").waitFor();
  assert.match(await cpu.innerText(), /120m[\s\S]*Requests: 250m[\s\S]*Limits: 500m/);
  await page.locator("[data-testid=detail-header]").getByRole("button", { name: "Refresh Metrics" }).waitFor();
  assert.deepEqual(await page.locator("[data-testid=action-bar] button").allInnerTexts().then((t) => t.map((x) => x.trim())), ["Port Forward", "Delete"]);
  await page.setViewportSize({ width: 1600, height: 1500 });
  await screenshotThemes(page, SCREENSHOTS, "pod-overview");
  // A sidecar's tab, chosen from the drop-down.
  await group.selectOption("proxy");
  await page.locator("[data-testid=container-tab][data-container=proxy]").waitFor();
  // A card's header selects its container's tab.
  await page.locator("[data-tab-name=Overview]").click();
  await page.locator("[data-testid=container-card][data-container=worker] [data-testid=container-card-header]").click();
  await page.locator("[data-testid=container-tab][data-container=worker]").waitFor();
  await page.close();

  // A pod that names no account, unscheduled and not started, shows "-" in those fields.
  await load(pod("bare", { containers: [{ name: "app", image: "nginx" }] }, { phase: "Pending" }));
  const bare = await open("/v1/Pod/fake-token/default/bare");
  await bare.locator("[data-testid=overview]").waitFor();
  const field = (name) => bare.locator(`[data-field='${name}'] > div`).nth(1).innerText();
  assert.deepEqual(await Promise.all(["Service Account", "Node", "Start Time"].map(field)), ["-", "-", "-"]);
  await bare.close();
});

test("container tab: probe in words, the Services reaching a port, resolved environment and its failures", async () => {
  await load(WEB, ...SERVICES, SECRET);
  await recordCalls(env.browser);
  const page = await open("/v1/Pod/fake-token/default/web-0?tab=app", 1600, 1300);
  const tab = page.locator("[data-testid=container-tab][data-container=app]");
  await tab.waitFor();
  const probe = tab.locator("[data-probe=liveness]");
  assert.equal(await probe.locator("[data-testid=probe-action]").textContent(), "GET http://10.1.2.3:8080/healthz");
  assert.equal(await probe.locator("[data-testid=probe-timing]").textContent(), "First probe 5s after startup, then every 10s with 1s timeout.");
  assert.equal(await probe.locator("a").count(), 0, "a probe's address is text, not a link");
  const port = tab.locator("[data-testid=container-port]");
  await port.locator("a", { hasText: "default/web:80" }).waitFor();
  assert.deepEqual(await port.locator("a").allTextContents(), ["default/web:80"]);

  await tab.locator("[data-testid=env-var]").first().waitFor();
  const value = (name) => tab.locator(`[data-testid=env-var][data-name=${name}] [data-testid=env-value]`).textContent();
  assert.equal(await value("MEMORY_MI"), "512");
  assert.equal(await value("MEMORY_BYTES"), "536870912");
  assert.equal(await value("POD_IP"), "10.1.2.3");
  // The optional Secret that does not exist adds nothing; the required ConfigMap's 404 is listed.
  assert.deepEqual(await tab.locator("[data-testid=env-var]").evaluateAll((els) => els.map((e) => e.dataset.name)), ["MEMORY_BYTES", "MEMORY_MI", "MODE", "PASSWORD", "POD_IP"]);
  const failures = tab.locator("[data-testid=env-failures]");
  assert.match(await failures.innerText(), /^Could not load all container Environment Variables due to:\n.*missing-config.*not found/);
  const requested = (await calls(page, "get_resource")).map((c) => `${c.args.kind}/${c.args.name}`).sort();
  assert.deepEqual(requested, ["ConfigMap/missing-config", "Secret/absent-secret", "Secret/creds"]);
  // The Secret's decoded text is not in the page until its value is clicked.
  assert.equal(await page.evaluate(() => document.body.innerHTML.includes("s3cret-value")), false);
  await tab.locator("[data-testid=env-var][data-name=PASSWORD] [data-testid=secret-value]").click();
  assert.equal(await tab.locator("[data-testid=env-var][data-name=PASSWORD] [data-testid=secret-value]").textContent(), "s3cret-value");
  await tab.locator("[data-testid=env-var][data-name=PASSWORD] [data-testid=secret-value]").click();
  assert.equal(await page.evaluate(() => document.body.innerHTML.includes("s3cret-value")), false);
  await screenshotThemes(page, SCREENSHOTS, "pod-container-tab");
  await page.close();
});
