// Network, configuration and storage views in the browser against the fake:
// Service and Ingress rows and pages, EndpointSlice and NetworkPolicy texts,
// ConfigMap and Secret data entries with their edits as the journal records
// them, certificate blocks, volume links and quota cards.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { calls, holdWithKey, invoke, openObjectPage, openRecorded, screenshotThemes, useApp } from "./harness.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SHOTS = resolve(HERE, "..", "build", "screenshots");
const env = useApp({ cluster: true });

before(() => mkdir(SHOTS, { recursive: true }));

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const cellsOf = (page, column) => page.locator(`[role=row] [role=cell][data-column=${column}]`).allInnerTexts();

let serial = 0;
const fresh = (what) => `${what}-${++serial}`;
const meta = (namespace, name, more = {}) => ({ namespace, name, ...more });

// A leaf and its intermediate, minted now with the given validity in hours.
async function mintChain(spec) {
  const child = promisify(execFile)("python3", [join(HERE, "fixtures", "mint_chain.py")], { timeout: 20_000 });
  child.child.stdin.end(JSON.stringify(spec));
  return JSON.parse((await child).stdout);
}

// Waits until the page has invoked `cmd` with arguments holding every field of `args`.
async function waitForCalls(page, cmd, args) {
  await page.waitForFunction(
    ([cmd, args]) => [...window.__wire.calls.values()].some((c) => c.cmd === cmd && Object.entries(args).every(([k, v]) => c.args?.[k] === v)),
    [cmd, args],
    { timeout: 10_000 },
  );
}

// Every page records its invokes.
const open = (path) => openRecorded(env.browser, at(path));
const openPage = (path) => openObjectPage(env.browser, at(path));

test("services: rows, the page's ports, routes and selected pods; no selector watches no pods", async () => {
  const ns = fresh("svc");
  const pod = (name, app) => ({ apiVersion: "v1", kind: "Pod", metadata: meta(ns, name, { labels: { app } }), spec: { containers: [{ name: "c", image: "i" }] } });
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Service", metadata: meta(ns, "lb"), spec: { type: "LoadBalancer", clusterIP: "10.0.0.5", ports: [{ port: 443, protocol: "TCP" }] } },
    { apiVersion: "v1", kind: "Service", metadata: meta(ns, "np"), spec: { type: "NodePort", ports: [{ port: 80, nodePort: 30080, protocol: "TCP" }] } },
    { apiVersion: "v1", kind: "Service", metadata: meta(ns, "web"), spec: { selector: { app: "web" }, clusterIP: "10.0.0.9", ports: [{ name: "http", port: 80, targetPort: 8080, protocol: "TCP" }] } },
    { apiVersion: "v1", kind: "Service", metadata: meta(ns, "plain"), spec: { ports: [{ port: 5432, protocol: "TCP" }] } },
    pod("web-1", "web"),
    pod("web-2", "web"),
    pod("db-1", "db"),
    { apiVersion: "networking.k8s.io/v1", kind: "Ingress", metadata: meta(ns, "front"), spec: { rules: [{ host: "web.test", http: { paths: [{ path: "/", pathType: "Prefix", backend: { service: { name: "web", port: { number: 80 } } } }] } }] } },
  );

  const list = await open(`/v1/Service?namespaces=${ns}`);
  await list.locator("[role=row][data-row]").nth(3).waitFor();
  const names = await cellsOf(list, "name");
  const row = async (column, name) => (await cellsOf(list, column))[names.indexOf(name)];
  assert.equal(await row("status", "lb"), "Pending");
  assert.equal(await row("externalIP", "lb"), "Pending");
  assert.equal(await row("ports", "np"), "80:30080/TCP");
  assert.equal(await row("appSelector", "web"), "app=web");
  await shoot(list, "netconf-service-list");
  await list.close();

  const page = await openPage(`/v1/Service/fake-token/${ns}/web`);
  await page.locator("[data-field=Selector]").getByText("app=web").waitFor();
  const port = page.getByTestId("service-port");
  assert.equal(await port.count(), 1);
  assert.equal(await port.locator("[data-field='Node Port']").innerText().then((t) => t.split("\n").pop()), "-");
  await page.locator("[data-testid=service-routes][data-kind=Ingress]").getByText("front").waitFor();
  const pods = page.getByTestId("service-pods");
  await pods.locator("[role=row][data-row]").nth(1).waitFor();
  assert.equal(await pods.locator("[role=row][data-row]").count(), 2);
  await shoot(page, "netconf-service-page");
  await page.close();

  await control("DELETE", "/_fake/journal");
  const plain = await openPage(`/v1/Service/fake-token/${ns}/plain`);
  await plain.getByTestId("service-pods").getByText("No Pods").waitFor();
  // The page's Ingress watcher starts with the page; a pod watcher would have started beside it.
  await waitForCalls(plain, "start_watcher", { kind: "Ingress" });
  assert.deepEqual((await calls(plain, "start_watcher")).filter((c) => c.args?.kind === "Pod"), []);
  assert.deepEqual(await journal((e) => e.path.endsWith("/pods")), []);
  await plain.close();
});

test("ingress: https under a one-label TLS wildcard, text for hosts that are no address, copy and open", async () => {
  const ns = fresh("ing");
  const path = (host) => ({ ...(host ? { host } : {}), http: { paths: [{ path: "/", pathType: "Prefix", backend: { service: { name: "web", port: { number: 80 } } } }] } });
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    {
      apiVersion: "networking.k8s.io/v1",
      kind: "Ingress",
      metadata: meta(ns, "wild"),
      spec: { ingressClassName: "nginx", tls: [{ hosts: ["*.example.com"], secretName: "wild-tls" }], rules: [path("app.example.com"), path("example.com"), path("a.b.example.com"), path(undefined), path("x@evil.test")] },
    },
    { apiVersion: "networking.k8s.io/v1", kind: "Ingress", metadata: meta(ns, "long"), spec: { rules: [path(`${"very-long-host-name.".repeat(4)}example.com`)] } },
  );
  const list = await open(`/networking.k8s.io/v1/Ingress?namespaces=${ns}`);
  const rules = list.locator("[role=row][data-row]").filter({ hasText: "wild" }).locator("[role=cell][data-column=rules]");
  await rules.getByText("https://app.example.com/").waitFor();
  const links = await rules.locator("a[href^=http]").evaluateAll((as) => as.map((a) => a.getAttribute("href")));
  assert.deepEqual(links, ["https://app.example.com/", "http://example.com/", "http://a.b.example.com/"]);
  assert.deepEqual(await rules.getByTestId("ingress-url-text").allInnerTexts(), ["http://*/", "http://x@evil.test/"]);
  // A cut line ends in an ellipsis, and hovering the cell shows every line whole.
  const long = list.locator("[role=row][data-row]").filter({ hasText: "long" }).locator("[role=cell][data-column=rules]");
  const longHost = `${"very-long-host-name.".repeat(4)}example.com`;
  const line = long.getByTestId("cell-lines").locator("> span").first();
  await line.waitFor();
  assert.deepEqual(
    await line.evaluate((el) => ({ cut: el.scrollWidth > el.clientWidth, overflow: getComputedStyle(el).textOverflow, display: getComputedStyle(el).display })),
    { cut: true, overflow: "ellipsis", display: "block" },
  );
  await long.getByTestId("cell-lines").hover();
  assert.equal(await long.getByTestId("cell-lines").getAttribute("title"), `http://${longHost}/ → web:80`);
  await rules.getByTestId("cell-lines").hover();
  assert.equal(
    await rules.getByTestId("cell-lines").getAttribute("title"),
    ["https://app.example.com/", "http://example.com/", "http://a.b.example.com/", "http://*/", "http://x@evil.test/"].map((u) => `${u} → web:80`).join("\n"),
  );
  await shoot(list, "netconf-ingress-list");
  await list.close();

  const page = await openPage(`/networking.k8s.io/v1/Ingress/fake-token/${ns}/wild`);
  const host = (h) => page.locator(`[data-testid=ingress-host][data-host="${h}"]`);
  await host("app.example.com").getByText("TLS Secret:").waitFor();
  await host("app.example.com").getByRole("link", { name: "wild-tls" }).waitFor();
  assert.equal(await host("a.b.example.com").getByText("TLS Secret:").count(), 0);
  assert.equal(await host("x@evil.test").locator("a[href^=http]").count(), 0);
  await shoot(page, "netconf-ingress-page");

  await host("example.com").getByRole("link", { name: "http://example.com/" }).click();
  await waitForCalls(page, "plugin:shell|open", { path: "http://example.com/" });

  await host("app.example.com").getByRole("button", { name: "Copy URL" }).click();
  await host("app.example.com").locator("[data-copied=true]").waitFor();
  assert.equal(await invoke(page, "plugin:clipboard|read_text"), "https://app.example.com/");
  await page.close();
});

test("endpoint slices and network policies in words", async () => {
  const ns = fresh("net");
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    {
      apiVersion: "discovery.k8s.io/v1",
      kind: "EndpointSlice",
      metadata: meta(ns, "web-abc"),
      addressType: "IPv4",
      endpoints: [1, 2, 3, 4, 5, 6, 7].map((i) => ({ addresses: [`10.0.0.${i}`], conditions: { ready: true } })),
      ports: [{ name: "http", port: 80, protocol: "TCP" }],
    },
    { apiVersion: "discovery.k8s.io/v1", kind: "EndpointSlice", metadata: meta(ns, "empty-abc"), addressType: "IPv4", endpoints: [], ports: [] },
    {
      apiVersion: "networking.k8s.io/v1",
      kind: "NetworkPolicy",
      metadata: meta(ns, "egress-only"),
      spec: { podSelector: { matchLabels: { app: "web" } }, policyTypes: ["Egress"] },
    },
    {
      apiVersion: "networking.k8s.io/v1",
      kind: "NetworkPolicy",
      metadata: meta(ns, "rules"),
      spec: {
        podSelector: {},
        ingress: [{ from: [{ ipBlock: { cidr: "10.0.0.0/8", except: ["10.1.0.0/16"] } }], ports: [{ port: 443, protocol: "TCP" }, { port: 8000, endPort: 8080, protocol: "TCP" }] }],
      },
    },
  );
  const slices = await open(`/discovery.k8s.io/v1/EndpointSlice?namespaces=${ns}`);
  const cell = slices.locator("[role=row][data-row]").filter({ hasText: "web-abc" }).locator("[role=cell][data-column=ipAddresses]");
  await cell.getByText("+ 2 more").waitFor();
  assert.equal(await cell.getByTestId("endpoint-address").count(), 5);
  const empty = slices.locator("[role=row][data-row]").filter({ hasText: "empty-abc" });
  await empty.waitFor();
  assert.deepEqual(await Promise.all(["ipAddresses", "ports"].map((c) => empty.locator(`[role=cell][data-column=${c}]`).innerText())), ["-", "-"]);
  await slices.close();

  const egress = await openPage(`/networking.k8s.io/v1/NetworkPolicy/fake-token/${ns}/egress-only`);
  await egress.getByTestId("policy-ingress").getByText("Not affecting ingress traffic.").waitFor();
  await egress.getByTestId("policy-egress").getByText("Selected pods are isolated for egress connectivity.").waitFor();
  await egress.close();

  const rules = await openPage(`/networking.k8s.io/v1/NetworkPolicy/fake-token/${ns}/rules`);
  const rule = rules.getByTestId("policy-rule");
  await rule.getByText("CIDR 10.0.0.0/8 (except: 10.1.0.0/16)").waitFor();
  await rule.getByText("443/TCP").waitFor();
  await rule.getByText("8000-8080/TCP").waitFor();
  await rules.locator("[data-field='Pod Selector']").getByText("All Pods").waitFor();
  await shoot(rules, "netconf-networkpolicy");
  await rules.close();
});

async function replaceEditorText(page, text) {
  await invoke(page, "plugin:clipboard|write_text", { text });
  await page.locator("[data-testid=entry-editor-code] .view-lines").click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Control+V");
}

test("config maps: filter from five entries, twenty at a time, one merge patch per edited key", async () => {
  const ns = fresh("cm");
  const many = Object.fromEntries(Array.from({ length: 25 }, (_, i) => [`key-${String(i).padStart(2, "0")}`, `value ${i}`]));
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "ConfigMap", metadata: meta(ns, "small"), data: { k: "plain", "app.json": '{"a": 1, "b": [1, 2]}', "run.cmd": "echo <b>hi</b>", notes: "x" } },
    { apiVersion: "v1", kind: "ConfigMap", metadata: meta(ns, "many"), data: many },
  );
  const small = await openPage(`/v1/ConfigMap/fake-token/${ns}/small`);
  await small.getByTestId("data-entry").nth(3).waitFor();
  assert.equal(await small.getByPlaceholder("Filter...").count(), 0);
  await small.locator("[data-testid=entry-code][data-language=json] .view-lines").waitFor();
  // Cluster texts are text.
  await small.locator("[data-key='run.cmd'] [data-testid=entry-text]").getByText("echo <b>hi</b>").waitFor();
  assert.equal(await small.locator("[data-testid=data-entries] b").count(), 0);
  await shoot(small, "netconf-configmap");

  // An edit of a value with quotes and backslashes.
  await control("DELETE", "/_fake/journal");
  const entry = small.locator("[data-testid=data-entry][data-key=k]");
  await entry.hover();
  await entry.getByRole("button", { name: "Edit" }).click();
  await entry.getByTestId("entry-editor").waitFor();
  await entry.getByRole("button", { name: "Save" }).click();
  await entry.getByTestId("entry-editor").waitFor({ state: "detached" });
  assert.equal((await journal((e) => e.method === "PATCH")).length, 0);

  await entry.hover();
  await entry.getByRole("button", { name: "Edit" }).click();
  await small.locator("[data-testid=entry-editor-code] .view-lines").waitFor();
  await replaceEditorText(small, 'a"b\\c');
  await small.waitForFunction(() => document.querySelector("[data-testid=entry-editor-code] .view-lines")?.innerText.includes('a"b'));
  await entry.getByRole("button", { name: "Save" }).click();
  await entry.getByTestId("entry-text").getByText('a"b\\c', { exact: true }).waitFor();
  const patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].contentType, "application/merge-patch+json");
  assert.equal(patches[0].body, '{"data":{"k":"a\\"b\\\\c"}}');
  await small.close();

  const page = await openPage(`/v1/ConfigMap/fake-token/${ns}/many`);
  await page.getByTestId("data-count").getByText("25 of 25 records").waitFor();
  assert.equal(await page.getByTestId("data-entry").count(), 20);
  await page.getByTestId("data-end").scrollIntoViewIfNeeded();
  await page.getByTestId("data-entry").nth(24).waitFor();
  await page.getByPlaceholder("Filter...").fill("zzz");
  await page.getByText("No records match this filter.").waitFor();
  await page.getByTestId("data-count").getByText("0 of 25 records").waitFor();
  await page.close();
});

test("secrets: nothing decoded before reveal, hold to reveal, copy all, edits through stringData, binary values", async () => {
  const ns = fresh("sec");
  const b64 = (s) => Buffer.from(s).toString("base64");
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Secret", metadata: meta(ns, "creds"), type: "Opaque", data: { user: b64("admin-user"), password: b64("s3cr3t pass#1"), blob: Buffer.from([0xff, 0xfe, 0x00, 0x01]).toString("base64") } },
  );
  const page = await openPage(`/v1/Secret/fake-token/${ns}/creds`);
  await page.getByTestId("data-entry").nth(2).waitFor();
  const html = await page.content();
  assert.ok(!html.includes("admin-user") && !html.includes("s3cr3t"));
  const blob = page.locator("[data-testid=data-entry][data-key=blob]");
  await blob.getByText("Binary data (4 bytes)").waitFor();
  await blob.hover();
  assert.equal(await blob.getByRole("button", { name: "Edit" }).count(), 0);

  // A short press reveals nothing; a hold of the whole span does.
  const reveal = page.getByRole("button", { name: "Reveal All" });
  await reveal.hover();
  await page.mouse.down();
  await page.mouse.up();
  assert.equal(await page.locator("[data-testid=secret-value][data-revealed=true]").count(), 0);
  await reveal.hover();
  await page.mouse.down();
  await page.waitForTimeout(1600);
  await page.mouse.up();
  await page.getByText("admin-user").waitFor();
  await shoot(page, "netconf-secret-revealed");
  await page.locator("[title='Copy All']").click();
  await page.locator("[data-copied=true]").first().waitFor();
  assert.equal(await invoke(page, "plugin:clipboard|read_text"), ["user=admin-user", 'password="s3cr3t pass#1"', `blob=${Buffer.from([0xff, 0xfe, 0x00, 0x01]).toString("base64")}`].join("\n"));
  await page.getByRole("button", { name: "Hide All" }).click();
  await page.getByRole("button", { name: "Reveal All" }).waitFor();
  assert.ok(!(await page.content()).includes("admin-user"));
  // From the keyboard the values show while Space or Enter holds the button.
  for (const key of ["Space", "Enter"]) {
    await holdWithKey(page, page.getByRole("button", { name: "Reveal All" }), key, async () => (await page.getByText("admin-user").count()) > 0);
    assert.equal(await page.getByRole("button", { name: "Hide All" }).count(), 0);
  }

  await control("DELETE", "/_fake/journal");
  const user = page.locator("[data-testid=data-entry][data-key=user]");
  await user.hover();
  await user.getByRole("button", { name: "Edit" }).click();
  await page.locator("[data-testid=entry-editor-code] .view-lines").waitFor();
  await replaceEditorText(page, "root");
  await page.waitForFunction(() => document.querySelector("[data-testid=entry-editor-code] .view-lines")?.innerText.includes("root"));
  await user.getByRole("button", { name: "Save" }).click();
  await user.getByTestId("entry-editor").waitFor({ state: "detached" });
  const patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].body, '{"stringData":{"user":"root"}}');
  await user.getByTestId("secret-value").click();
  await user.getByText("root", { exact: true }).waitFor();
  await page.close();
});

test("certificates: a chain in two blocks with validity and relative times; a blank ca.crt is not parsed", async () => {
  const ns = fresh("tls");
  const { chain } = await mintChain({ leaf: { notAfterHours: 30, sans: ["a.example.com", "b.example.com"] }, intermediate: { notBeforeHours: -100, notAfterHours: -5 } });
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Secret", metadata: meta(ns, "tls"), type: "kubernetes.io/tls", data: { "tls.crt": Buffer.from(chain).toString("base64"), "ca.crt": "", "tls.key": Buffer.from("KEY").toString("base64") } },
  );
  const page = await openPage(`/v1/Secret/fake-token/${ns}/tls`);
  const blocks = page.getByTestId("certificate");
  await blocks.nth(1).waitFor();
  assert.equal(await blocks.count(), 2);
  const [leaf, mid] = await blocks.allInnerTexts();
  assert.match(leaf, /Validity: Valid/);
  assert.match(leaf, /Not After: .* in 1d/);
  assert.match(leaf, /Subject Alternative Name:\n {8}DNSName\(a\.example\.com\)\n {8}DNSName\(b\.example\.com\)/);
  assert.match(mid, /Validity: Expired/);
  assert.match(mid, /Not After: .* 5h ago/);
  await shoot(page, "netconf-tls");
  const parsed = await calls(page, "parse_tls_cert");
  assert.equal(parsed.length, 1);
  const ca = page.locator("[data-testid=data-entry][data-key='ca.crt']");
  await ca.hover();
  assert.equal(await ca.getByRole("button", { name: "View Raw Value" }).count(), 0);
  const crt = page.locator("[data-testid=data-entry][data-key='tls.crt']");
  await crt.hover();
  await crt.getByRole("button", { name: "View Raw Value" }).click();
  await crt.getByTestId("secret-value").waitFor();
  await crt.getByRole("button", { name: "View Certificate" }).click();
  await crt.getByTestId("certificate").first().waitFor();
  await page.close();
});

test("volumes and claims link both ways; quota cards", async () => {
  const ns = fresh("vol");
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    {
      apiVersion: "v1",
      kind: "PersistentVolume",
      metadata: { name: `pv-${ns}` },
      spec: { capacity: { storage: "10Gi" }, accessModes: ["ReadWriteOnce", "ReadWriteMany"], claimRef: { namespace: ns, name: "data" }, persistentVolumeReclaimPolicy: "Retain", csi: { driver: "x" } },
      status: { phase: "Bound" },
    },
    { apiVersion: "v1", kind: "PersistentVolumeClaim", metadata: meta(ns, "data"), spec: { volumeName: `pv-${ns}` }, status: { phase: "Bound", accessModes: ["ReadWriteOnce", "ReadWriteMany"], capacity: { storage: "10Gi" } } },
    {
      apiVersion: "v1",
      kind: "ResourceQuota",
      metadata: meta(ns, "quota"),
      spec: { hard: { "requests.cpu": "1", "requests.memory": "1Gi", "count/pods": "10" } },
      status: { hard: { "requests.cpu": "1", "requests.memory": "1Gi", "count/pods": "10" }, used: { "requests.cpu": "950m", "requests.memory": "256Mi", "count/pods": "3" } },
    },
  );
  const pvs = await open("/v1/PersistentVolume");
  await pvs.getByRole("link", { name: `pv-${ns}` }).waitFor();
  await shoot(pvs, "netconf-pv-list");
  await pvs.close();

  const pv = await openPage(`/v1/PersistentVolume/fake-token/pv-${ns}`);
  await pv.locator("[data-field='Access Modes']").getByText("RWO, RWX").waitFor();
  await pv.locator("[data-field=Claim]").getByRole("link", { name: "data" }).click();
  await pv.locator("[data-field=Volume]").getByRole("link", { name: `pv-${ns}` }).waitFor();
  await pv.close();

  const quota = await openPage(`/v1/ResourceQuota/fake-token/${ns}/quota`);
  const cpu = quota.locator("[data-testid=quota-card][data-group=CPU] [data-testid=quota-usage]");
  await cpu.getByText("95%").waitFor();
  await quota.getByText("Warning").first().waitFor();
  await quota.locator("[data-testid=quota-card][data-group=Objects] [data-key='count/pods']").waitFor();
  await shoot(quota, "netconf-quota");
  await quota.close();
});
