// Gateway API views in the browser against the fake: route statuses from the
// parent entries that belong to the route, rules as links, the routes attached
// to a gateway in panels that stay open across reloads, and the pods behind an
// HTTP route.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { computedColor, openObjectPage, openRecorded, screenshotThemes, statusTokenColor, useApp } from "./harness.mjs";
import { gatewayApiCrds } from "./fixtures/crds/gateway-api.mjs";
import { gatewayApiExperimentalCrds } from "./fixtures/crds/gateway-api-experimental.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SHOTS = resolve(HERE, "..", "build", "screenshots");
const env = useApp({ cluster: true });

const GW = "gateway.networking.k8s.io";
const control = (method, path, body) => env.cluster.control(method, path, body);
// TLSRoute and TCPRoute only at the experimental channel's version, as older clusters serve them.
const definitions = [...gatewayApiCrds.filter((d) => d.spec.names.kind !== "TLSRoute"), ...gatewayApiExperimentalCrds];
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rows = (page) => page.locator("[role=row][data-row]");
const rowNamed = (scope, name) => {
  const page = typeof scope.page === "function" ? scope.page() : scope;
  return rows(scope).filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
};
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);

before(() => mkdir(SHOTS, { recursive: true }));

// Every page records its invokes.
const open = (path) => openRecorded(env.browser, at(path));
const openPage = (path) => openObjectPage(env.browser, at(path));


const ns = "web";
const cond = (type, status) => ({ type, status, reason: type, message: "", lastTransitionTime: "2026-01-01T00:00:00Z" });
const accepted = [cond("Accepted", "True"), cond("ResolvedRefs", "True")];
const httpRoute = (name, spec, parents) => ({ apiVersion: `${GW}/v1`, kind: "HTTPRoute", metadata: { namespace: ns, name }, spec, status: { parents } });
const toGw = { parentRefs: [{ name: "gw" }] };
const api = { rules: [{ matches: [{ path: { type: "PathPrefix", value: "/api" } }], backendRefs: [{ name: "web", port: 80 }] }] };
const pod = (name, app) => ({ apiVersion: "v1", kind: "Pod", metadata: { namespace: ns, name, labels: { app } }, spec: { containers: [{ name: "c", image: "nginx" }] }, status: { phase: "Running" } });

async function loadObjects() {
  await control("POST", "/_fake/objects", definitions);
  await control("POST", "/_fake/objects", [
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "edge" } },
    { apiVersion: `${GW}/v1`, kind: "GatewayClass", metadata: { name: "shared" }, spec: { controllerName: "example.com/gateway" }, status: { conditions: [cond("Accepted", "True")] } },
    {
      apiVersion: `${GW}/v1`,
      kind: "Gateway",
      metadata: { namespace: ns, name: "gw" },
      spec: {
        gatewayClassName: "shared",
        listeners: [
          { name: "http", protocol: "HTTP", port: 80 },
          { name: "https", protocol: "HTTPS", port: 443, hostname: "*.example.com", tls: { mode: "Terminate" }, allowedRoutes: { namespaces: { from: "All" } } },
        ],
      },
      status: { addresses: [{ value: "10.0.0.10" }], conditions: [cond("Programmed", "True")], listeners: [{ name: "http", attachedRoutes: 4 }] },
    },
    // A namesake in another namespace: no route names it.
    { apiVersion: `${GW}/v1`, kind: "Gateway", metadata: { namespace: "edge", name: "gw" }, spec: { gatewayClassName: "shared", listeners: [{ name: "http", protocol: "HTTP", port: 80 }] } },
    httpRoute("ok", { ...toGw, hostnames: ["app.example.com"], ...api }, [{ parentRef: { name: "gw" }, conditions: accepted }]),
    httpRoute("spelled", { ...toGw, ...api }, [{ parentRef: { group: GW, kind: "Gateway", namespace: ns, name: "gw" }, conditions: accepted }]),
    httpRoute("refused", { parentRefs: [{ name: "gw" }, { name: "other" }], ...api }, [
      { parentRef: { name: "gw" }, conditions: accepted },
      { parentRef: { name: "other" }, conditions: [cond("Accepted", "False")] },
    ]),
    httpRoute("unresolved", { ...toGw, rules: [{ backendRefs: [{ name: "missing", port: 80 }] }] }, [{ parentRef: { name: "gw" }, conditions: [cond("Accepted", "True"), cond("ResolvedRefs", "False")] }]),
    // Names a Service "gw" as its parent (a mesh route): not one of the gateway's.
    httpRoute("mesh", { parentRefs: [{ group: "", kind: "Service", name: "gw" }], ...api }, []),
    { apiVersion: `${GW}/v1alpha2`, kind: "TCPRoute", metadata: { namespace: ns, name: "db" }, spec: { ...toGw, rules: [{ backendRefs: [{ name: "db", port: 5432 }] }] } },
    { apiVersion: "v1", kind: "Service", metadata: { namespace: ns, name: "web" }, spec: { selector: { app: "web" }, ports: [{ port: 80 }] } },
    {
      apiVersion: `${GW}/v1`,
      kind: "GRPCRoute",
      metadata: { namespace: ns, name: "echo" },
      spec: { ...toGw, rules: [{ matches: [{ method: { service: "echo.Echo", method: "Ping" } }, { method: { type: "RegularExpression", service: "echo.*" } }], backendRefs: [{ name: "echo", port: 9000 }] }] },
    },
    { apiVersion: `${GW}/v1alpha2`, kind: "TLSRoute", metadata: { namespace: ns, name: "passthrough" }, spec: { ...toGw, hostnames: ["tls.example.com"], rules: [{ backendRefs: [{ name: "tls", port: 8443 }] }] } },
    { apiVersion: "v1", kind: "Service", metadata: { namespace: ns, name: "db" }, spec: { ports: [{ port: 5432 }] } },
    pod("web-1", "web"),
    pod("web-2", "web"),
    pod("other-1", "other"),
  ]);
}

test("route statuses, rules and the lists of every kind", async () => {
  await loadObjects();
  const list = await open(`/${GW}/v1/HTTPRoute?namespaces=${ns}`);
  await rowNamed(list, "mesh").waitFor();
  const statuses = { ok: ["Accepted", "success"], spelled: ["Accepted", "success"], refused: ["Not Accepted", "error"], unresolved: ["Backend Not Found", "error"], mesh: ["Pending", "warning"] };
  for (const [name, [word, token]] of Object.entries(statuses)) {
    const status = cell(list, name, "status").locator("[data-status-color]");
    assert.equal(await status.innerText(), word, name);
    assert.equal(await computedColor(status), await statusTokenColor(list, token), name);
  }
  const rules = cell(list, "ok", "rules");
  assert.equal(await rules.locator("a[href^='https:']").getAttribute("href"), "https://app.example.com/api");
  assert.equal(await rules.getByRole("link", { name: "web:80" }).getAttribute("href"), `/v1/Service/fake-token/${ns}/web`);
  // Without hostnames the path is text.
  assert.equal(await cell(list, "spelled", "rules").locator("a[href^='https:']").count(), 0);
  assert.equal(await cell(list, "refused", "parentRefs").innerText(), "gw, other");
  await shoot(list, "ext-httproute-list");
  await list.close();

  // TCPRoute is served only at v1alpha2: its list reads that version.
  const tcp = await open(`/${GW}/v1/TCPRoute?namespaces=${ns}`);
  await rowNamed(tcp, "db").waitFor();
  assert.equal(await cell(tcp, "db", "rules").innerText(), "db:5432");
  await shoot(tcp, "ext-tcproute-list");
  await tcp.close();

  const grpc = await open(`/${GW}/v1/GRPCRoute?namespaces=${ns}`);
  await rowNamed(grpc, "echo").waitFor();
  assert.equal(await cell(grpc, "echo", "rules").innerText().then((t) => t.replace(/\s+/g, " ").trim()), "/echo.Echo/Ping → echo:9000 /echo.*/* (RegularExpression) → echo:9000");
  await shoot(grpc, "ext-grpcroute-list");
  await grpc.close();

  const tls = await open(`/${GW}/v1/TLSRoute?namespaces=${ns}`);
  await rowNamed(tls, "passthrough").waitFor();
  assert.equal(await cell(tls, "passthrough", "hostnames").innerText(), "tls.example.com");
  await shoot(tls, "ext-tlsroute-list");
  await tls.close();

  const gateways = await open("/gateway.networking.k8s.io/v1/Gateway");
  await rowNamed(gateways, "gw").nth(1).waitFor();
  assert.deepEqual((await cell(gateways, "gw", "listeners").allInnerTexts()).sort(), ["HTTP:80", "HTTP:80, HTTPS:443"]);
  assert.deepEqual((await cell(gateways, "gw", "addresses").allInnerTexts()).sort(), ["10.0.0.10", "Pending"]);
  assert.equal(await cell(gateways, "gw", "gatewayClassName").first().getByRole("link", { name: "shared" }).getAttribute("href"), `/${GW}/v1/GatewayClass/fake-token/shared`);
  await shoot(gateways, "ext-gateway-list");
  await gateways.close();

  const classes = await open("/gateway.networking.k8s.io/v1/GatewayClass");
  await rowNamed(classes, "shared").waitFor();
  assert.equal(await cell(classes, "shared", "controllerName").innerText(), "example.com/gateway");
  await shoot(classes, "ext-gatewayclass-list");
  await classes.close();
});

test("a gateway's listeners and route panels; a namesake has none", async () => {
  const page = await openPage(`/${GW}/v1/Gateway/fake-token/${ns}/gw`);
  const listeners = page.getByTestId("listener");
  await listeners.first().waitFor();
  assert.deepEqual(await listeners.nth(0).locator("td").allInnerTexts(), ["http", "HTTP", "80", "*", "—", "All", "Same", "4"]);
  assert.equal(await listeners.nth(1).getByTestId("allowed-namespaces").getAttribute("title"), "Routes from any namespace may attach to this listener.");

  const http = page.getByTestId("routes-HTTPRoute");
  await http.getByTestId("panel-count").waitFor();
  // The mesh route names a Service "gw", not this gateway.
  assert.equal(await http.getByTestId("panel-count").innerText(), "4");
  assert.equal(await page.getByTestId("routes-TCPRoute").getByTestId("panel-count").innerText(), "1");
  assert.equal(await http.getAttribute("data-expanded"), "false");
  await http.getByRole("button", { name: "HTTP Routes" }).click();
  await rowNamed(http, "unresolved").waitFor();
  await shoot(page, "ext-gateway-page");

  // The status bar's tooltip over the open panel's table: every line is
  // drawn on top, the table's sticky header included.
  await http.getByTestId("status-bar").hover();
  const tip = page.getByRole("tooltip");
  await tip.waitFor();
  const lines = tip.locator("span");
  assert.deepEqual(await lines.allInnerTexts(), ["2 Accepted", "1 Not Accepted", "1 Backend Not Found"]);
  const covered = await lines.evaluateAll((spans) =>
    spans
      .filter((line) => {
        const box = line.getBoundingClientRect();
        const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !line.contains(top);
      })
      .map((line) => `${line.textContent} under ${document.elementFromPoint(line.getBoundingClientRect().left + 2, line.getBoundingClientRect().top + 2)?.outerHTML.slice(0, 80)}`),
  );
  assert.deepEqual(covered, []);
  await shoot(page, "ext-gateway-route-tooltip");
  await page.close();

  const again = await openPage(`/${GW}/v1/Gateway/fake-token/${ns}/gw`);
  const reopened = again.getByTestId("routes-HTTPRoute");
  await rowNamed(reopened, "ok").waitFor();
  assert.equal(await reopened.getAttribute("data-expanded"), "true");
  assert.equal(await again.getByTestId("routes-TCPRoute").getAttribute("data-expanded"), "false");
  await again.close();

  const namesake = await openPage(`/${GW}/v1/Gateway/fake-token/edge/gw`);
  await namesake.getByText("No routes attached to this Gateway.").waitFor();
  await namesake.close();
});

test("an HTTP route's page: parents with their conditions, rules, the pods behind it", async () => {
  const page = await openPage(`/${GW}/v1/HTTPRoute/fake-token/${ns}/ok`);
  await page.getByTestId("route-parent").getByRole("link", { name: "gw" }).waitFor();
  await page.getByTestId("rule-section").getByRole("link", { name: "https://app.example.com/api" }).waitFor();
  const pods = page.getByTestId("matching-pods");
  await rowNamed(pods, "web-2").waitFor();
  assert.deepEqual((await pods.locator("[role=cell][data-column=name]").allInnerTexts()).sort(), ["web-1", "web-2"]);
  await shoot(page, "ext-httproute-page");
  await page.close();
});

test("a Service's page lists the routes sending traffic to it, TCP routes at their served version", async () => {
  const web = await openPage(`/v1/Service/fake-token/${ns}/web`);
  const http = web.locator("[data-testid=service-routes][data-kind=HTTPRoute]");
  await http.getByRole("link", { name: "refused" }).waitFor();
  assert.deepEqual((await http.getByRole("link").allInnerTexts()).sort(), ["mesh", "ok", "refused", "spelled"]);
  await web.close();

  const db = await openPage(`/v1/Service/fake-token/${ns}/db`);
  const tcp = db.locator("[data-testid=service-routes][data-kind=TCPRoute]");
  assert.equal(await tcp.getByRole("link", { name: "db" }).getAttribute("href"), `/${GW}/v1alpha2/TCPRoute/fake-token/${ns}/db`);
  await tcp.getByRole("link", { name: "db" }).click();
  await db.locator("[data-field=Gateways]").getByRole("link", { name: "gw" }).waitFor();
  assert.equal(await db.getByTestId("rule-section").innerText().then((t) => t.replace(/\s+/g, " ").trim()), "Rule 1 → db:5432");
  await db.close();
});
