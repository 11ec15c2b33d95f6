// Table rows in the browser against the fake: cells of several lines stack
// their lines and give the row its height (EndpointSlice addresses and
// ports, Ingress rules, autoscaler metrics, node taints, event messages),
// while lists of one-line cells keep rows of one height.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { screenshotThemes, useApp } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = useApp({ cluster: true });

before(() => mkdir(SHOTS, { recursive: true }));

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const open = (path) => env.browser.open(at(path));
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const meta = (namespace, name) => ({ namespace, name });
const ROW_HEIGHT = 28;

let serial = 0;
const fresh = (what) => `${what}-${++serial}`;

// Each row in view: its name, its box, its cell of one column and that cell's
// lines (the children of a column of lines, else the cell's one element).
function rowsOf(page, column) {
  return page.locator("[role=row][data-row]").evaluateAll(
    (rows, column) =>
      rows
        .map((row) => {
          const box = row.getBoundingClientRect();
          const cell = row.querySelector(`[role=cell][data-column="${column}"]`);
          const stack = cell?.firstElementChild;
          const lines = !stack ? [] : getComputedStyle(stack).flexDirection === "column" ? [...stack.children] : [stack];
          const text = (l) => (l.children.length > 1 ? [...l.children].map((c) => c.textContent.trim()).join(" ") : l.textContent.trim());
          return {
            name: row.querySelector("[role=cell][data-column=name]")?.textContent ?? "",
            top: box.top,
            height: box.height,
            cell: cell && { bottom: cell.getBoundingClientRect().bottom },
            lines: lines.map((l) => ({ text: text(l), top: l.getBoundingClientRect().top, bottom: l.getBoundingClientRect().bottom })),
          };
        })
        .sort((a, b) => a.top - b.top),
    column,
  );
}

// The rows lie one under the other, none over the next.
function assertStacked(rows) {
  for (let i = 1; i < rows.length; i++) assert.ok(Math.abs(rows[i].top - (rows[i - 1].top + rows[i - 1].height)) < 1, `${rows[i - 1].name} then ${rows[i].name}`);
}

// Lines one under the other, each within its cell.
function assertLines(row, texts) {
  assert.deepEqual(
    row.lines.map((l) => l.text),
    texts,
  );
  for (let i = 1; i < row.lines.length; i++) assert.ok(row.lines[i].top >= row.lines[i - 1].bottom - 1, `line ${i} of ${row.name} under the one before`);
  assert.ok(row.lines.at(-1).bottom <= row.cell.bottom + 1, `the last line of ${row.name} inside its cell`);
}

test("EndpointSlice addresses and ports stack one per line; each row takes its height", async () => {
  const ns = fresh("slices");
  const slice = (name, addresses, ports) => ({
    apiVersion: "discovery.k8s.io/v1",
    kind: "EndpointSlice",
    metadata: meta(ns, name),
    addressType: "IPv4",
    endpoints: addresses.map((a) => ({ addresses: [a], conditions: { ready: true } })),
    ports,
  });
  await load(
    slice("a-seven", [1, 2, 3, 4, 5, 6, 7].map((i) => `10.1.0.${i}`), [
      { name: "http", port: 80, protocol: "TCP" },
      { port: 9090, protocol: "TCP" },
    ]),
    slice("b-one", ["10.2.0.1"], [{ name: "dns", port: 53, protocol: "UDP" }]),
    slice("c-two", ["10.3.0.1", "10.3.0.2"], [{ name: "http", port: 80, protocol: "TCP" }]),
  );
  const page = await open(`/discovery.k8s.io/v1/EndpointSlice?namespaces=${ns}`);
  await page.getByTestId("row-count").filter({ hasText: /^3 EndpointSlices$/ }).waitFor();
  await page.locator("[role=cell][data-column=ipAddresses]").getByText("+ 2 more").waitFor();
  // The rows are measured after they are drawn: wait until the first has grown.
  await page.waitForFunction((h) => document.querySelector("[role=row][data-row='0']")?.getBoundingClientRect().height > h, ROW_HEIGHT);
  const rows = await rowsOf(page, "ipAddresses");
  assert.deepEqual(
    rows.map((r) => r.name),
    ["a-seven", "b-one", "c-two"],
  );
  assertLines(rows[0], ["10.1.0.1", "10.1.0.2", "10.1.0.3", "10.1.0.4", "10.1.0.5", "+ 2 more"]);
  assertLines(rows[2], ["10.3.0.1", "10.3.0.2"]);
  // A row of one line is as high as in any list; one of six lines is as high as its lines.
  assert.equal(rows[1].height, ROW_HEIGHT);
  assert.ok(rows[0].height > 5 * 16, `${rows[0].height} px for six lines`);
  assert.ok(rows[2].height > ROW_HEIGHT && rows[2].height < rows[0].height);
  assertStacked(rows);
  const ports = await rowsOf(page, "ports");
  assertLines(ports[0], ["80/TCP (http)", "9090/TCP"]);
  await shoot(page, "list-rows-endpointslices");
  await page.close();
});

test("Ingress rules, autoscaler metrics, node taints and event messages show every line", async () => {
  const ns = fresh("lines");
  const long = "Back-off pulling image registry.example/app:1.0: the registry answered 429 too many requests, waiting 5m before the next attempt";
  await load(
    {
      apiVersion: "networking.k8s.io/v1",
      kind: "Ingress",
      metadata: meta(ns, "front"),
      spec: {
        rules: [
          { host: "shop.example.com", http: { paths: [{ path: "/", pathType: "Prefix", backend: { service: { name: "web", port: { number: 80 } } } }] } },
          { host: "api.example.com", http: { paths: [{ path: "/v1", pathType: "Prefix", backend: { service: { name: "api", port: { number: 8080 } } } }] } },
        ],
      },
    },
    {
      apiVersion: "autoscaling/v2",
      kind: "HorizontalPodAutoscaler",
      metadata: meta(ns, "web"),
      spec: {
        scaleTargetRef: { apiVersion: "apps/v1", kind: "Deployment", name: "web" },
        minReplicas: 1,
        maxReplicas: 5,
        metrics: [
          { type: "Resource", resource: { name: "cpu", target: { type: "Utilization", averageUtilization: 70 } } },
          { type: "Resource", resource: { name: "memory", target: { type: "AverageValue", averageValue: "500Mi" } } },
        ],
      },
      status: {
        currentReplicas: 2,
        desiredReplicas: 2,
        currentMetrics: [
          { type: "Resource", resource: { name: "cpu", current: { averageUtilization: 45 } } },
          { type: "Resource", resource: { name: "memory", current: { averageValue: "300Mi" } } },
        ],
      },
    },
    {
      apiVersion: "v1",
      kind: "Node",
      metadata: { name: `${ns}-node` },
      spec: { taints: [{ key: "dedicated", value: "gpu", effect: "NoSchedule" }, { key: "spot", effect: "NoExecute" }] },
      status: { conditions: [{ type: "Ready", status: "True" }] },
    },
    {
      apiVersion: "events.k8s.io/v1",
      kind: "Event",
      metadata: meta(ns, "web.1"),
      eventTime: new Date().toISOString(),
      reason: "BackOff",
      note: long,
      type: "Warning",
      regarding: { apiVersion: "v1", kind: "Pod", namespace: ns, name: "web-0" },
    },
  );

  const ingresses = await open(`/networking.k8s.io/v1/Ingress?namespaces=${ns}`);
  await ingresses.locator("[role=cell][data-column=rules]").getByText("http://api.example.com/v1").waitFor();
  await ingresses.waitForFunction((h) => document.querySelector("[role=row][data-row='0']")?.getBoundingClientRect().height > h, ROW_HEIGHT);
  const [rules] = await rowsOf(ingresses, "rules");
  assertLines(rules, ["http://shop.example.com/ → web:80", "http://api.example.com/v1 → api:8080"]);
  await shoot(ingresses, "list-rows-ingress");
  await ingresses.close();

  const autoscalers = await open(`/autoscaling/v2/HorizontalPodAutoscaler?namespaces=${ns}`);
  await autoscalers.locator("[role=cell][data-column=targetsRaw]").getByText("300Mi / 500Mi").waitFor();
  const [metrics] = await rowsOf(autoscalers, "targetsRaw");
  assertLines(metrics, ["Pod cpu 45% / 70%", "Pod memory 300Mi / 500Mi"]);
  assert.ok(metrics.height > ROW_HEIGHT);
  await autoscalers.close();

  const nodes = await open("/v1/Node");
  await nodes.locator("[role=cell][data-column=taints]").getByText("spot", { exact: true }).waitFor();
  const node = (await rowsOf(nodes, "taints")).find((r) => r.name === `${ns}-node`);
  assertLines(node, ["dedicated=gpu", "spot"]);
  await nodes.close();

  const events = await open(`/event?namespaces=${ns}`);
  const message = events.locator("[role=cell][data-column=message]").first();
  await message.getByText(long).waitFor();
  await events.waitForFunction((h) => document.querySelector("[role=row][data-row='0']")?.getBoundingClientRect().height > h, ROW_HEIGHT);
  const [event] = await rowsOf(events, "message");
  // The whole message shows, wrapped within the column.
  assertLines(event, [long]);
  assert.ok(event.height > 2 * 19, `${event.height} px`);
  await events.close();
});

test("a list of one-line cells draws every row at one height in both themes", async () => {
  const ns = fresh("pods");
  const pod = (name, phase) => ({ apiVersion: "v1", kind: "Pod", metadata: meta(ns, name), spec: { nodeName: "node-1", containers: [{ name: "app", image: "nginx" }] }, status: { phase } });
  await load(...["api-0", "api-1", "db-0", "web-0", "web-1", "web-2"].map((n, i) => pod(n, i % 3 ? "Running" : "Pending")));
  const page = await open(`/v1/Pod?namespaces=${ns}`);
  await page.getByTestId("row-count").filter({ hasText: /^6 Pods$/ }).waitFor();
  const rows = await rowsOf(page, "name");
  assert.deepEqual(
    rows.map((r) => r.height),
    Array(6).fill(ROW_HEIGHT),
  );
  assertStacked(rows);
  await shoot(page, "list-rows-pods");
  await page.close();
});
