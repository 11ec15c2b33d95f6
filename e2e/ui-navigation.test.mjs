// The explorer's sidebar, favourites, custom kinds and command palette in the
// browser, against the fake API server.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { before, test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const SHOTS = join(import.meta.dirname, "..", "build", "screenshots");
const env = useApp({ cluster: true });
before(() => mkdir(SHOTS, { recursive: true }));

const at = (contexts, path = "/v1/ServiceAccount") => `${env.app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const control = (method, path, body) => env.cluster.control(method, path, body);
const sidebar = (page) => page.getByTestId("sidebar");
const group = (page, label) => sidebar(page).locator(`[data-group="${label}"]`).first();
const header = (page, label) => group(page, label).getByRole("button", { name: label, exact: true });
const item = (page, groupLabel, label) => group(page, groupLabel).locator(`[data-nav-item="${label}"]`);
const shownList = (page, kind) => page.locator(`[data-tab]:not([hidden]) [data-testid=resource-list][data-list-id$="-${kind}"]`);
const palette = (page) => page.getByTestId("command-palette");
const options = (page) => palette(page).getByRole("option");

async function stored(page, key) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  const [value] = await invoke(page, "plugin:store|get", { rid, key });
  return value;
}

async function store(page, key, value) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  await invoke(page, "plugin:store|set", { rid, key, value });
}

// A value of the disk cache once it reads `want`: writes are on their way while we look.
async function storedOnce(page, key, want) {
  let value;
  for (let tries = 0; tries < 200; tries++) {
    value = await stored(page, key);
    if (value === want) return value;
    await page.waitForTimeout(25);
  }
  return value;
}

const crd = (group, kind, plural) => ({
  apiVersion: "apiextensions.k8s.io/v1",
  kind: "CustomResourceDefinition",
  metadata: { name: `${plural}.${group}` },
  spec: {
    group,
    scope: "Namespaced",
    names: { plural, singular: kind.toLowerCase(), kind, listKind: `${kind}List` },
    versions: [{ name: "v1", served: true, storage: true }],
  },
});

const pod = (name, namespace = "browse") => ({ apiVersion: "v1", kind: "Pod", metadata: { name, namespace }, spec: { containers: [{ name: "c", image: "busybox" }] } });

test("groups remember being open, the current path's group opens with its item in view, the edge drags to 40rem", async () => {
  const page = await env.browser.open(at("fake-token"));
  await page.setViewportSize({ width: 1200, height: 600 });
  await item(page, "Workloads", "Pods").waitFor();
  assert.equal(await item(page, "Storage", "Storage Classes").count(), 0, "Storage starts closed");

  await header(page, "Storage").click();
  await item(page, "Storage", "Storage Classes").waitFor();
  assert.equal(await storedOnce(page, "app.sidebar.menu-group-Storage.expanded", "true"), "true");
  await page.reload();
  await item(page, "Storage", "Storage Classes").waitFor();

  await header(page, "Storage").click();
  assert.equal(await storedOnce(page, "app.sidebar.menu-group-Storage.expanded", "false"), "false");
  await page.close();

  const classes = await env.browser.context.newPage();
  await classes.setViewportSize({ width: 1200, height: 600 });
  await classes.goto(at("fake-token", "/storage.k8s.io/v1/StorageClass"));
  const marked = item(classes, "Storage", "Storage Classes");
  await marked.and(classes.locator("[data-selected]")).waitFor();
  await classes.waitForFunction(() => {
    const box = document.querySelector("[data-testid=sidebar-items]").getBoundingClientRect();
    const el = document.querySelector('[data-group="Storage"] [data-nav-item="Storage Classes"]').getBoundingClientRect();
    return el.top >= box.top && el.bottom <= box.bottom;
  });
  assert.equal(await storedOnce(classes, "app.sidebar.menu-group-Storage.expanded", "true"), "true");
  assert.equal(await sidebar(classes).locator("[data-selected]").count(), 1, "only Storage Classes is marked");

  const handle = classes.getByTestId("sidebar-resize").boundingBox();
  const { x, y, height } = await handle;
  await classes.mouse.move(x + 2, y + height / 2);
  await classes.mouse.down();
  await classes.mouse.move(1190, y + height / 2, { steps: 5 });
  await classes.mouse.up();
  assert.equal(await storedOnce(classes, "app.sidebar.width", "40rem"), "40rem");
  assert.equal(await sidebar(classes).evaluate((el) => el.getBoundingClientRect().width), 640);
  await store(classes, "app.sidebar.width", "10rem");
  await classes.close();
});

test("favourites: newest first with their keys, F2 opens, a drag reorders, an object shows only with its context, older paths rewritten", async () => {
  const page = await env.browser.open(at("fake-token"));
  await store(page, "app.menu.favorites", "[]");
  await page.reload();
  await header(page, "Networking").click();
  for (const [g, label] of [["Workloads", "Pods"], ["Networking", "Services"]]) {
    await item(page, g, label).hover();
    await item(page, g, label).getByTestId("favorite-star").click();
  }
  const favorites = group(page, "Favorites").locator("[data-nav-item]");
  await favorites.nth(1).waitFor();
  assert.deepEqual(await favorites.allTextContents(), ["ServicesF1", "PodsF2"]);
  assert.equal(await item(page, "Workloads", "Pods").getByTestId("favorite-star").getAttribute("aria-pressed"), "true");

  await page.keyboard.press("F2");
  await shownList(page, "Pod").waitFor();
  await page.evaluate(() => (window.__sameDocument = true));
  await page.keyboard.press("F5");
  await shownList(page, "Pod").waitFor();
  assert.equal(await page.evaluate(() => window.__sameDocument), true, "F5 does not reload the window");

  await favorites.nth(1).dragTo(favorites.nth(0));
  assert.equal(
    await storedOnce(page, "app.menu.favorites", JSON.stringify([{ label: "Pods", path: "v1/Pod" }, { label: "Services", path: "v1/Service" }])),
    JSON.stringify([{ label: "Pods", path: "v1/Pod" }, { label: "Services", path: "v1/Service" }]),
  );

  await store(page, "app.menu.favorites", JSON.stringify([{ label: "web", path: "v1/Pod/fake-token/default/web" }, { label: "Pods", path: "pod" }]));
  const cert = await env.browser.open(at("fake-cert"));
  const certFavorites = group(cert, "Favorites").locator("[data-nav-item]");
  await certFavorites.first().waitFor();
  assert.deepEqual(await certFavorites.allTextContents(), ["PodsF1"]);
  assert.equal(
    await storedOnce(cert, "app.menu.favorites", JSON.stringify([{ label: "web", path: "v1/Pod/fake-token/default/web" }, { label: "Pods", path: "v1/Pod" }])),
    JSON.stringify([{ label: "web", path: "v1/Pod/fake-token/default/web" }, { label: "Pods", path: "v1/Pod" }]),
  );
  const token = await env.browser.open(at("fake-token"));
  await group(token, "Favorites").locator('[data-nav-item="web"]').waitFor();
  await store(token, "app.menu.favorites", "[]");
  for (const p of [page, cert, token]) await p.close();
});

test("the palette opens a kind, wraps its selection, browses objects and goes back", async () => {
  await control("POST", "/_fake/objects", Array.from({ length: 12 }, (_, i) => pod(`web-${String(i).padStart(2, "0")}`)));
  const page = await env.browser.open(at("fake-token"));
  await item(page, "Workloads", "Pods").waitFor();

  await page.keyboard.press("Control+K");
  await palette(page).getByRole("textbox").fill("deploy");
  await page.keyboard.press("Enter");
  await shownList(page, "Deployment").waitFor();
  assert.equal(await palette(page).count(), 0);

  await page.keyboard.press("Control+K");
  await palette(page).getByRole("textbox").fill("s");
  assert.equal(await options(page).count(), 10);
  for (let i = 0; i < 9; i++) await page.keyboard.press("ArrowDown");
  assert.equal(await options(page).nth(9).getAttribute("aria-selected"), "true");
  await page.keyboard.press("ArrowDown");
  assert.equal(await options(page).nth(0).getAttribute("aria-selected"), "true");

  await control("POST", "/_fake/faults", { path: "/api/v1/pods", delay_ms: 1500, times: 1 });
  await palette(page).getByRole("textbox").fill("Pods");
  await page.keyboard.press("Tab");
  await palette(page).getByText("Loading Pods...").waitFor();
  await palette(page).getByText("Showing 10 of 12").waitFor();
  await page.emulateMedia({ colorScheme: "dark" });
  await page.screenshot({ path: join(SHOTS, "navigation-palette-browse-dark.png") });
  await page.emulateMedia({ colorScheme: "light" });
  await page.screenshot({ path: join(SHOTS, "navigation-palette-browse-light.png") });
  await palette(page).getByRole("textbox").fill("web-11");
  await options(page).filter({ hasText: "web-11" }).waitFor();
  await page.keyboard.press("Enter");
  await page.locator("[data-tab]:not([hidden])").getByText("web-11").first().waitFor();
  assert.equal(await palette(page).count(), 0);

  await page.keyboard.press("Control+K");
  await palette(page).getByRole("textbox").fill("Pods");
  await page.keyboard.press("Tab");
  await palette(page).getByTestId("palette-browse").waitFor();
  await page.keyboard.press("Escape");
  await palette(page).getByTestId("palette-browse").waitFor({ state: "detached" });
  assert.equal(await palette(page).count(), 1, "Escape in browsing goes back");
  await page.keyboard.press("Tab");
  await palette(page).getByTestId("palette-browse").waitFor();
  await page.keyboard.press("Backspace");
  await palette(page).getByTestId("palette-browse").waitFor({ state: "detached" });
  assert.equal(await palette(page).getByRole("textbox").inputValue(), "Pods", "back to the search it left");
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: join(SHOTS, `navigation-palette-search-${scheme}.png`) });
  }
  await page.keyboard.press("Escape");
  await palette(page).waitFor({ state: "detached" });
  await page.keyboard.press("Control+K");
  await palette(page).waitFor();
  await page.keyboard.press("Control+K");
  await palette(page).waitFor({ state: "detached" });
  await page.close();
});

test("custom kinds: grouped and nested, filtered, in the palette, and kept while the cluster's CRD list fails", async () => {
  await control("POST", "/_fake/objects", [crd("cert-manager.io", "Certificate", "certificates"), crd("acme.cert-manager.io", "Order", "orders")]);
  const page = await env.browser.open(at("fake-token"));
  await store(page, "app.menu.favorites", JSON.stringify([{ label: "Pods", path: "v1/Pod" }]));
  const tree = page.getByTestId("custom-tree");
  await tree.getByRole("button", { name: "Refresh CRDs" }).click();
  const certManager = tree.locator('[data-group="cert-manager.io"]');
  await certManager.getByRole("button", { name: "cert-manager.io", exact: true }).click();
  await certManager.locator('[data-nav-item="Certificate"]').waitFor();
  const acme = certManager.locator('[data-group="acme"]');
  await acme.getByRole("button", { name: "acme", exact: true }).click();
  await acme.locator('[data-nav-item="Order"]').waitFor();

  const filter = tree.getByPlaceholder("Filter CRDs...");
  await filter.fill("ord");
  assert.equal(await certManager.locator('[data-nav-item="Certificate"]').count(), 0);
  await acme.locator('[data-nav-item="Order"]').waitFor();
  await filter.fill("zzz");
  await tree.getByText('No CRDs match "zzz"').waitFor();
  await filter.fill("");

  await page.setViewportSize({ width: 1280, height: 1500 });
  await page.reload();
  await group(page, "Favorites").waitFor();
  await page.keyboard.press("F1");
  await shownList(page, "Pod").locator('[data-testid=connection-indicator][data-state="connected"]').waitFor();
  await tree.locator('[data-nav-item="Order"]').waitFor();
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: join(SHOTS, `navigation-sidebar-${scheme}.png`) });
  }

  await page.keyboard.press("Control+K");
  await palette(page).getByRole("textbox").fill("Order");
  await options(page).first().filter({ hasText: "acme.cert-manager.io" }).waitFor();
  await page.keyboard.press("Escape");

  await control("POST", "/_fake/faults", { path: "/apis/apiextensions.k8s.io/v1/customresourcedefinitions", status: 503 });
  try {
    const offline = await env.browser.open(at("fake-token"));
    const kept = offline.getByTestId("custom-tree").locator('[data-group="cert-manager.io"]');
    await kept.waitFor();
    await offline.getByTestId("custom-tree").getByRole("button", { name: "Refresh CRDs" }).and(offline.locator(":enabled")).waitFor();
    await kept.locator('[data-group="acme"] [data-nav-item="Order"]').waitFor();
    await offline.close();
  } finally {
    await control("DELETE", "/_fake/faults");
  }
  await store(page, "app.menu.favorites", "[]");
  await page.close();
});
