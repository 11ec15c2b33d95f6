// Certificate, issuer, external secret and secret store views in the browser
// against the fake: status colours, expiry, what an issuer issued, where each
// synced key comes from, values revealed only by a held button, forced refresh.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, resolve } from "node:path";
import { before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { computedColor, holdWithKey, openObjectPage, openRecorded, screenshotThemes, statusTokenColor, useApp } from "./harness.mjs";
import { certManagerCrds } from "./fixtures/crds/cert-manager.mjs";
import { externalSecretsCrds } from "./fixtures/crds/external-secrets.mjs";

const HERE = dirname(fileURLToPath(import.meta.url));
const SHOTS = resolve(HERE, "..", "build", "screenshots");
const env = useApp({ cluster: true });

const control = (method, path, body) => env.cluster.control(method, path, body);
// The definitions go first, once the app and its fake have started.
let definitions;
const loadDefinitions = () => (definitions ??= control("POST", "/_fake/objects", [...certManagerCrds, ...externalSecretsCrds]));
const load = async (...objects) => {
  await loadDefinitions();
  return control("POST", "/_fake/objects", objects);
};
const journal = async (filter) => (await control("GET", "/_fake/journal")).filter(filter);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const shoot = (page, name) => screenshotThemes(page, SHOTS, name);
const rows = (page) => page.locator("[role=row][data-row]");
// `scope` is a page or a locator inside one.
const rowNamed = (scope, name) => {
  const page = typeof scope.page === "function" ? scope.page() : scope;
  return rows(scope).filter({ has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
};
const cell = (page, name, column) => rowNamed(page, name).locator(`[role=cell][data-column=${column}]`);
const notice = (page, title) => page.getByTestId("notification-title").filter({ hasText: new RegExp(`^${title}$`) });

before(() => mkdir(SHOTS, { recursive: true }));

// Every page records its invokes.
const open = (path) => openRecorded(env.browser, at(path));
const openPage = (path) => openObjectPage(env.browser, at(path));


const hours = (h) => new Date(Date.now() + h * 3_600_000).toISOString().replace(/\.\d+Z$/, "Z");
const cond = (type, status, reason) => ({ type, status, ...(reason ? { reason } : {}) });
const meta = (namespace, name) => ({ namespace, name });

test("certificates: statuses in their colours, names, a past expiry in red; an issuer's settings and what it issued", async () => {
  const ns = "certs";
  const certificate = (name, spec, conditions, status = {}) => ({ apiVersion: "cert-manager.io/v1", kind: "Certificate", metadata: meta(ns, name), spec, status: { conditions, ...status } });
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "cert-manager.io/v1", kind: "Issuer", metadata: meta(ns, "le"), spec: { acme: { server: "https://acme.example.com/directory", privateKeySecretRef: { name: "le-key" } }, ca: { secretName: "ca" } }, status: { conditions: [cond("Ready", "True")] } },
    { apiVersion: "cert-manager.io/v1", kind: "ClusterIssuer", metadata: { name: "le" }, spec: { selfSigned: {} }, status: { conditions: [cond("Ready", "False")] } },
    certificate("web", { secretName: "web-tls", dnsNames: ["a.example.com", "b.example.com"], issuerRef: { name: "le" } }, [cond("Ready", "True")], { notAfter: hours(24 * 60), notBefore: hours(-24) }),
    certificate("api", { secretName: "api-tls", commonName: "api.example.com", issuerRef: { name: "le", kind: "Issuer" } }, [cond("Ready", "False"), cond("Issuing", "True")]),
    certificate("old", { secretName: "old-tls", dnsNames: ["old.example.com"], issuerRef: { name: "le", kind: "ClusterIssuer" } }, [cond("Ready", "False", "Expired")], { notAfter: hours(-48) }),
    certificate("pca", { secretName: "pca-tls", dnsNames: ["pca.example.com"], issuerRef: { name: "le", kind: "AWSPCAIssuer", group: "awspca.cert-manager.io" } }, [cond("Ready", "True")]),
  );

  const list = await open(`/cert-manager.io/v1/Certificate?namespaces=${ns}`);
  await rowNamed(list, "pca").waitFor();
  const statuses = { web: ["Ready", "success"], api: ["Issuing", "warning"], old: ["Expired", "error"] };
  for (const [name, [word, token]] of Object.entries(statuses)) {
    const status = cell(list, name, "status").locator("[data-status-color]");
    assert.equal(await status.innerText(), word);
    assert.equal(await computedColor(status), await statusTokenColor(list, token));
  }
  assert.equal(await cell(list, "web", "dnsNames").innerText(), "a.example.com, b.example.com");
  assert.equal(await cell(list, "api", "dnsNames").innerText(), "api.example.com");
  const expired = cell(list, "old", "notAfter").locator("[data-alarm]");
  assert.match(await expired.innerText(), /ago$/);
  assert.equal(await computedColor(expired), await statusTokenColor(list, "error"));
  assert.equal(await cell(list, "web", "notAfter").locator("[data-alarm]").getAttribute("data-alarm"), "false");
  // Another project's issuer is named, not linked.
  assert.equal(await cell(list, "pca", "issuer").innerText(), "AWSPCAIssuer: le");
  assert.equal(await cell(list, "pca", "issuer").locator("a").count(), 0);
  assert.equal(await cell(list, "web", "issuer").locator("a").getAttribute("href"), `/cert-manager.io/v1/Issuer/fake-token/${ns}/le`);
  await shoot(list, "ext-certificate-list");
  await list.close();

  const cert = await openPage(`/cert-manager.io/v1/Certificate/fake-token/${ns}/web`);
  await cert.locator("[data-field=Domains]").getByText("b.example.com").waitFor();
  await cert.getByText("Lifetime").waitFor();
  await cert.locator("[data-field=Secret]").getByRole("link", { name: "web-tls" }).waitFor();
  assert.match(await cert.locator("[data-field='Valid until']").innerText(), /in 59d|in 60d/);
  await shoot(cert, "ext-certificate-page");
  await cert.close();

  const issuer = await openPage(`/cert-manager.io/v1/Issuer/fake-token/${ns}/le`);
  await issuer.locator("[data-testid=issuer-settings][data-title='ACME Settings']").waitFor();
  await issuer.locator("[data-testid=issuer-settings][data-title='CA Settings']").waitFor();
  assert.equal(await issuer.locator("[data-field=Type]").innerText().then((t) => t.split("\n").pop()), "ACME");
  const issued = issuer.getByTestId("issued-certificates");
  await rowNamed(issued, "api").waitFor();
  assert.deepEqual((await issued.locator("[role=cell][data-column=name]").allInnerTexts()).sort(), ["api", "web"]);
  await issuer.getByTestId("issued-count").filter({ hasText: "1 issuing" }).waitFor();
  assert.deepEqual(await issuer.getByTestId("issued-count").allInnerTexts(), ["2 total", "1 ready", "1 issuing"]);
  await shoot(issuer, "ext-issuer-page");
  await issuer.close();

  const cluster = await openPage("/cert-manager.io/v1/ClusterIssuer/fake-token/le");
  const clusterIssued = cluster.getByTestId("issued-certificates");
  await rowNamed(clusterIssued, "old").waitFor();
  assert.deepEqual(await clusterIssued.locator("[role=cell][data-column=name]").allInnerTexts(), ["old"]);
  assert.equal(await cluster.getByTestId("issuer-settings").count(), 0);
  await cluster.close();

  for (const [kind, name] of [["Issuer", "issuer"], ["ClusterIssuer", "clusterissuer"]]) {
    const page = await open(`/cert-manager.io/v1/${kind}`);
    await rows(page).first().waitFor();
    await shoot(page, `ext-${name}-list`);
    await page.close();
  }
});

const b64 = (s) => Buffer.from(s).toString("base64");

test("external secrets: key sources, values only after a held reveal, a missing Secret, forced refresh and its refusal", async () => {
  const ns = "secrets";
  const es = (name, spec) => ({ apiVersion: "external-secrets.io/v1", kind: "ExternalSecret", metadata: meta(ns, name), spec, status: { conditions: [cond("Ready", "True")], refreshTime: hours(-1) } });
  await load(
    { apiVersion: "v1", kind: "Namespace", metadata: { name: ns } },
    { apiVersion: "external-secrets.io/v1", kind: "SecretStore", metadata: meta(ns, "vault"), spec: { provider: { vault: { server: "https://vault.example.com", path: "secret" } } }, status: { conditions: [cond("Ready", "True")] } },
    { apiVersion: "external-secrets.io/v1", kind: "ClusterSecretStore", metadata: { name: "global" }, spec: { provider: { brandnew: { url: "https://x.example.com" } }, retrySettings: { maxRetries: 3 } }, status: { conditions: [cond("Ready", "False")] } },
    es("db", {
      secretStoreRef: { name: "vault" },
      refreshInterval: "1h",
      target: { name: "db-creds" },
      data: [{ secretKey: "password", remoteRef: { key: "db/prod", property: "password" } }],
      dataFrom: [{ extract: { key: "db/common" } }, { find: { name: { regexp: "^db-" } } }],
    }),
    { apiVersion: "v1", kind: "Secret", metadata: meta(ns, "db-creds"), type: "Opaque", data: { password: b64("s3cret-pass"), host: b64("db.internal"), blob: Buffer.from([0xff, 0xfe, 0x00, 0x81]).toString("base64") } },
    es("odd", { secretStoreRef: { name: "../Bad Store" }, data: [{ secretKey: "k", remoteRef: { key: "k" } }] }),
    {
      apiVersion: "external-secrets.io/v1",
      kind: "ClusterExternalSecret",
      metadata: { name: "shared" },
      spec: { externalSecretName: "db", namespaceSelector: { matchLabels: { team: "db" } }, externalSecretSpec: { secretStoreRef: { name: "global", kind: "ClusterSecretStore" }, target: { name: "db-creds" }, data: [{ secretKey: "password", remoteRef: { key: "db/prod" } }] } },
      status: { conditions: [cond("Ready", "False")], provisionedNamespaces: [ns], failedNamespaces: [{ namespace: "locked", reason: "namespace is terminating" }] },
    },
  );

  const list = await open(`/external-secrets.io/v1/ExternalSecret?namespaces=${ns}`);
  await rowNamed(list, "db").waitFor();
  assert.equal(await cell(list, "db", "store").locator("a").getAttribute("href"), `/external-secrets.io/v1/SecretStore/fake-token/${ns}/vault`);
  assert.equal(await cell(list, "db", "targetSecret").innerText(), "db-creds");
  assert.equal(await cell(list, "db", "creationPolicy").innerText(), "Owner");
  // A name no object can have is shown, never linked.
  assert.equal(await cell(list, "odd", "store").innerText(), "../Bad Store");
  assert.equal(await cell(list, "odd", "store").locator("a").count(), 0);
  await shoot(list, "ext-externalsecret-list");
  await list.close();

  const page = await openPage(`/external-secrets.io/v1/ExternalSecret/fake-token/${ns}/db`);
  const panel = page.getByTestId("data-panel");
  const key = (k) => panel.locator(`[data-testid=secret-data-row][data-key="${k}"]`);
  await key("host").waitFor();
  assert.match(await key("password").getByTestId("key-source").innerText(), /^\(SecretStore: vault \/ db\/prod \/ password\)$/);
  assert.equal(await key("host").getByTestId("key-source").innerText(), "(dataFrom)");
  assert.equal(await key("blob").getByTestId("value-binary").innerText(), "binary, 4 bytes");
  // "Copy Value" shows on hover, and only for a value that is text.
  await key("blob").hover();
  assert.equal(await key("blob").getByRole("button", { name: "Copy Value" }).count(), 0);
  await key("host").hover();
  assert.equal(await key("host").getByRole("button", { name: "Copy Value" }).count(), 1);
  const html = () => page.evaluate(() => document.body.innerHTML);
  assert.ok(!(await html()).includes("s3cret-pass"));
  assert.ok(!(await html()).includes("db.internal"));
  await shoot(page, "ext-externalsecret-hidden");

  // A click is not a hold.
  const reveal = panel.getByTestId("reveal-all").getByRole("button", { name: "Reveal All" });
  await reveal.click();
  assert.equal(await panel.locator("[data-revealed=true]").count(), 0);
  assert.ok(!(await html()).includes("s3cret-pass"));
  await reveal.hover();
  await page.mouse.down();
  await panel.getByRole("button", { name: "Hide All" }).waitFor({ timeout: 5_000 });
  await page.mouse.up();
  await key("password").getByText("s3cret-pass").waitFor();
  await key("host").getByText("db.internal").waitFor();
  await shoot(page, "ext-externalsecret-revealed");
  await panel.getByRole("button", { name: "Hide All" }).click();
  await panel.getByRole("button", { name: "Reveal All" }).waitFor();
  assert.ok(!(await html()).includes("s3cret-pass"));
  // From the keyboard the values show while Space or Enter holds the button.
  for (const key of ["Space", "Enter"]) {
    await holdWithKey(page, panel.getByRole("button", { name: "Reveal All" }), key, async () => (await html()).includes("s3cret-pass"));
    assert.equal(await panel.locator("[data-revealed=true]").count(), 0);
  }
  // One value alone, by a click on it.
  await key("host").getByTestId("secret-data-value").click();
  await key("host").getByText("db.internal").waitFor();
  assert.ok(!(await html()).includes("s3cret-pass"));
  // Selecting the value's text is no click on it: it stays shown.
  const box = await key("host").getByText("db.internal").boundingBox();
  await page.mouse.move(box.x + 1, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
  assert.notEqual(await page.evaluate(() => window.getSelection().toString()), "");
  assert.equal(await key("host").getByTestId("secret-data-value").getAttribute("data-revealed"), "true");

  // Forced refresh: one merge patch with the moment in milliseconds.
  await control("DELETE", "/_fake/journal");
  await page.getByTestId("action-bar").getByRole("button", { name: "Force Refresh" }).click();
  await notice(page, "Refresh Requested").waitFor();
  const patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].contentType, "application/merge-patch+json");
  assert.match(JSON.parse(patches[0].body).metadata.annotations["external-secrets.io/force-sync"], /^\d{13}$/);
  await notice(page, "Refresh Requested").waitFor({ state: "detached", timeout: 15_000 }).catch(() => {});

  await control("POST", "/_fake/faults", { path: `/apis/external-secrets.io/v1/namespaces/${ns}/externalsecrets/db`, method: "PATCH", status: 403, message: "patch is forbidden" });
  try {
    const before = await notice(page, "Refresh Requested").count();
    await page.getByTestId("action-bar").getByRole("button", { name: "Force Refresh" }).click();
    await page.getByTestId("notification-description").filter({ hasText: "patch is forbidden" }).first().waitFor();
    assert.equal(await notice(page, "Refresh Requested").count(), before);
  } finally {
    await control("DELETE", "/_fake/faults");
  }

  // The Secret goes away: the keys stay with their sources, and the page says so.
  await control("DELETE", `/api/v1/namespaces/${ns}/secrets/db-creds`);
  await panel.getByTestId("data-state").filter({ hasText: 'Target secret "db-creds" not found' }).waitFor();
  await key("password").waitFor();
  assert.equal(await key("host").count(), 0);
  await page.close();

  // A Secret that cannot be read: the watcher's message, no keys' values.
  await control("POST", "/_fake/faults", { path: `/api/v1/namespaces/${ns}/secrets*`, method: "GET", status: 403, message: "secrets is forbidden here" });
  try {
    const locked = await openPage(`/external-secrets.io/v1/ExternalSecret/fake-token/${ns}/db`);
    await locked.getByTestId("data-panel").getByTestId("data-state").filter({ hasText: "secrets is forbidden here" }).waitFor();
    await locked.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }

  const shared = await openPage("/external-secrets.io/v1/ClusterExternalSecret/fake-token/shared");
  await shared.locator("[data-field='Failed Namespaces']").getByText("locked: namespace is terminating").waitFor();
  await shared.locator("[data-field='Provisioned Namespaces']").getByText(ns).waitFor();
  await rowNamed(shared.locator("[data-testid=embedded-list][data-kind=ExternalSecret]"), "db").waitFor();
  assert.equal(await shared.locator("[data-testid=embedded-list][data-kind=ExternalSecret]").locator("[role=row][data-row]").count(), 1);
  await shared.getByTestId("data-panel").getByTestId("data-state").filter({ hasText: 'Target secret "db-creds" not found' }).waitFor();
  await shared.close();

  const store = await openPage(`/external-secrets.io/v1/SecretStore/fake-token/${ns}/vault`);
  await store.locator("[data-field=Retries]").getByText("5 attempts, every 10s").waitFor();
  await store.locator("[data-testid=provider-settings][data-title='Vault Settings']").waitFor();
  await rowNamed(store.locator("[data-testid=embedded-list][data-kind=ExternalSecret]"), "db").waitFor();
  await store.close();

  const global = await openPage("/external-secrets.io/v1/ClusterSecretStore/fake-token/global");
  await global.locator("[data-field=Provider]").getByText("brandnew").waitFor();
  await global.locator("[data-field=Retries]").getByText("3 attempts, every 10s").waitFor();
  await global.close();

  for (const [kind, name] of [["SecretStore", "secretstore"], ["ClusterSecretStore", "clustersecretstore"], ["ClusterExternalSecret", "clusterexternalsecret"]]) {
    const page = await open(`/external-secrets.io/v1/${kind}`);
    await rows(page).first().waitFor();
    await shoot(page, `ext-${name}-list`);
    await page.close();
  }
});
