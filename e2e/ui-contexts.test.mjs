// The context picker, connecting, reconnecting and the switcher in the browser,
// with the fake's kubeconfig followed by one of our own in KUBECONFIG.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { invoke, launchBrowser, startApp, startFakeCluster } from "./harness.mjs";
import { writeKubeconfig } from "./kubeconfigs.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};
let dir;
let extra;

const EXTRA = [
  { name: "fake-token" },
  { name: "alpha", order: 1 },
  { name: "eu-prod", tags: ["prod"], namespace: "shop" },
  { name: "us-prod", tags: ["prod"] },
  { name: "eks-staging", server: "https://abc.gr7.eu-west-1.eks.amazonaws.com:1" },
  { name: "closed", server: "https://127.0.0.1:1" },
];

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  dir = await mkdtemp(join(tmpdir(), "tessaryn-contexts-"));
  extra = await writeKubeconfig(join(dir, "extra.yaml"), EXTRA);
  env.cluster = await startFakeCluster();
  env.app = await startApp({ env: { KUBECONFIG: `${env.cluster.kubeconfig}:${extra}` }, preferences: { theme: "dark" } });
  env.browser = await launchBrowser();
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
  await rm(dir, { recursive: true, force: true });
});

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const entryIds = (page) => page.locator("[data-entry]").evaluateAll((els) => els.map((e) => e.dataset.entry));
const focused = (page) => page.locator("[data-focused=true]").getAttribute("data-entry");

async function picker(path = "/?skipAutoReconnect=true") {
  const page = await env.browser.open(at(path));
  await page.getByTestId("context-picker").waitFor();
  return page;
}

// The stored value once it reads `want`, or what it reads after 300 looks (the
// write may still be on its way).
async function stored(page, key, want) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let value = null;
  for (let tries = 0; value !== want && tries < 300; tries++) [value] = await invoke(page, "plugin:store|get", { rid, key });
  return value;
}

test("the picker lists each name once, warns of the repeat, puts tags first, searches and moves by the layout", async () => {
  const page = await picker();
  await page.locator("[data-entry]").first().waitFor();
  const ids = await entryIds(page);
  assert.deepEqual(ids.slice(0, 2), ["tag:prod", "alpha"]);
  assert.equal(ids.filter((id) => id === "fake-token").length, 1);
  assert.match(await page.locator('[data-entry="tag:prod"]').textContent(), /prod2 contexts/);
  const warning = await page.getByTestId("duplicates").textContent();
  assert.match(warning, /You have 1 duplicate context in your Kubeconfig files\./);
  assert.match(warning, /Duplicate: fake-token/);
  assert.equal(await page.evaluate(() => document.title), "Context Selector");
  await page.screenshot({ path: join(SHOTS, "picker-grid-dark.png") });

  await page.keyboard.press("ArrowDown");
  assert.equal(await focused(page), ids[0]);
  await page.keyboard.press("ArrowDown");
  assert.equal(await focused(page), ids[3]);
  await page.getByTitle("List").click();
  await page.getByPlaceholder("Search").focus();
  await page.keyboard.press("ArrowDown");
  assert.equal(await focused(page), ids[4]);

  await page.getByPlaceholder("Search").fill("usprd");
  await page.waitForFunction(() => [...document.querySelectorAll("[data-entry]")].some((e) => e.dataset.entry === "us-prod"));
  assert.ok((await entryIds(page)).includes("us-prod"));
  await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
  await page.screenshot({ path: join(SHOTS, "picker-list-light-search.png") });
  await page.getByPlaceholder("Search").fill("zzz");
  await page.getByText("No contexts found").waitFor();
  await page.getByText("Try a different search term.").waitFor();

  await page.getByPlaceholder("Search").fill("");
  await page.locator('[data-entry="alpha"]').dblclick();
  await page.waitForURL((u) => u.pathname === "/explore/alpha");
  await page.close();
});

test("a tag and a context connect as one encoded segment with one tab; a new window reconnects unless told not to", async () => {
  const page = await picker();
  await page.locator('[data-entry="tag:prod"]').click();
  await page.locator('[data-entry="us-prod"]').click();
  await page.getByRole("button", { name: "Connect" }).click();
  await page.waitForURL((u) => u.pathname === "/explore/eu-prod%2Cus-prod");
  await page.getByTestId("explorer").waitFor();
  assert.equal(await page.locator("[data-tab]").count(), 1);
  assert.equal(await stored(page, "app.connected_contexts", '["eu-prod","us-prod"]'), '["eu-prod","us-prod"]');

  const again = await env.browser.open(at("/"));
  await again.waitForURL((u) => u.pathname === "/explore/eu-prod%2Cus-prod");
  await again.getByTestId("explorer").waitFor();
  await again.locator("[data-tab]").first().waitFor();
  assert.equal(await again.locator("[data-tab]").count(), 1);

  const stays = await picker("/?skipAutoReconnect=true");
  await stays.locator("[data-entry]").first().waitFor();
  assert.equal(new URL(stays.url()).pathname, "/");

  // The light theme shows that the page has read the preferences.
  const prefs = await invoke(stays, "get_preferences");
  await invoke(stays, "update_preferences", { content: { ...prefs, startupBehaviour: "ContextSelector", theme: "light" } });
  const selector = await env.browser.open(at("/"));
  await selector.locator("html[data-theme=light]").waitFor({ state: "attached" });
  await selector.locator('[data-entry="alpha"]').waitFor();
  assert.equal(new URL(selector.url()).pathname, "/");
  await selector.screenshot({ path: join(SHOTS, "picker-grid-light.png") });
  await invoke(stays, "update_preferences", { content: prefs });
  for (const p of [page, again, stays, selector]) await p.close();
});

test("the switcher shows each context's version and Shift+click opens a picker window that does not reconnect", async () => {
  const page = await env.browser.open(at("/explore/fake-token%2Cclosed"));
  const switcher = page.getByTestId("context-switcher");
  await switcher.waitFor();
  assert.equal(await page.getByTestId("context-title").textContent(), "2 contexts");
  await switcher.hover();
  await page.getByText("Switch Context").waitFor();
  const version = (name) => page.locator(`[data-context-row="${name}"] [data-testid=version]`);
  await page.waitForFunction(() => !document.body.textContent.includes("Loading version..."), null, { timeout: 20_000 });
  assert.equal(await version("fake-token").textContent(), "v1.32.4-fake.1");
  assert.equal(await version("closed").textContent(), "Unknown Version");
  await page.screenshot({ path: join(SHOTS, "switcher-open.png") });

  await page.getByTestId("context-title").click({ modifiers: ["Shift"] });
  const opened = await env.app.nextWindow();
  assert.equal(new URL(opened.url).pathname + new URL(opened.url).search, "/?skipAutoReconnect=true");
  assert.equal(new URL(page.url()).pathname, "/explore/fake-token%2Cclosed");
  await page.close();
});

test("Reload resets the native state and lists a context added on disk", async () => {
  const page = await picker();
  await page.locator('[data-entry="alpha"]').waitFor();
  await writeKubeconfig(extra, [...EXTRA, { name: "zeta-new" }]);
  const reset = page.evaluate(
    () => new Promise((r) => window.__TESSARYN_IPC__.listen((e) => e.event === "tessaryn:reset" && r(true))),
  );
  await page.getByRole("button", { name: "Reload" }).click();
  assert.equal(await reset, true);
  await page.locator('[data-entry="zeta-new"]').waitFor();
  await writeKubeconfig(extra, EXTRA);
  await page.close();
});
