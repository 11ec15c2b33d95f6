// Live lists in the browser: watch pairs, events from the fake, connection
// status, sleep and wake, sort and the row limit.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "./harness.mjs";
import { writeKubeconfig } from "./kubeconfigs.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};
let dir;

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  dir = await mkdtemp(join(tmpdir(), "tessaryn-lists-"));
  env.cluster = await startFakeCluster();
  const wrong = await writeKubeconfig(join(dir, "wrong.yaml"), [{ name: "wrong", server: env.cluster.url, token: "wrong-token" }]);
  env.app = await startApp({ env: { KUBECONFIG: `${env.cluster.kubeconfig}:${wrong}` } });
  env.browser = await launchBrowser();
  await recordCalls(env.browser);
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
  await rm(dir, { recursive: true, force: true });
});

const BOTH = "fake-token%2Cfake-cert";
const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const listAt = (contexts, query = "") => at(`/explore/${contexts}?path=/v1/ServiceAccount${query}`);
const control = (method, path, body) => env.cluster.control(method, path, body);

let serial = 0;
// A namespace of its own per test, so tests do not see each other's objects.
const freshNamespace = (what) => `${what}-${++serial}`;

function account(namespace, name, more = {}) {
  return { apiVersion: "v1", kind: "ServiceAccount", metadata: { namespace, name, ...more } };
}
const load = (...objects) => control("POST", "/_fake/objects", objects);
const remove = (namespace, name) => control("POST", "/_fake/watch/delete", { apiVersion: "v1", kind: "ServiceAccount", namespace, name });

const count = (page) => page.getByTestId("row-count");
const headers = (page) => page.getByRole("columnheader").allTextContents();
const cellsOf = (page, column) => page.locator(`[role=row] [role=cell][data-column=${column}]`).allTextContents();
const rowCount = (page) => page.locator("[role=row][data-row]").count();

async function waitForCount(page, text, timeout = 10_000) {
  await count(page).filter({ hasText: new RegExp(`^${text}$`) }).waitFor({ timeout });
}

// The watchers of the list itself; the namespace selector runs a Namespace watcher beside it.
const accountCalls = async (page, cmd) =>
  (await calls(page, cmd)).filter((c) => cmd !== "start_watcher" || c.args.kind === "ServiceAccount");

async function waitForCalls(page, cmd, n, timeout = 10_000) {
  const until = Date.now() + timeout;
  let found = [];
  while (Date.now() < until) {
    found = await accountCalls(page, cmd);
    if (found.length >= n) return found;
    await page.waitForTimeout(50);
  }
  assert.fail(`${n} calls of ${cmd} expected, ${found.length} seen`);
}

test("namespaces and contexts make one watcher per pair; no namespace watches all", async () => {
  const [a, b] = [freshNamespace("team-a"), freshNamespace("team-b")];
  await load(account(a, "builder"), account(b, "builder"));
  const page = await env.browser.open(listAt(BOTH, `&namespaces=${a},${b}`));
  await waitForCount(page, "4 ServiceAccounts");
  const starts = await accountCalls(page, "start_watcher");
  const pairs = starts.map((c) => `${c.args.context}/${c.args.namespace}`).sort();
  assert.deepEqual(pairs, [`fake-cert/${a}`, `fake-cert/${b}`, `fake-token/${a}`, `fake-token/${b}`]);
  assert.ok(starts.every((c) => c.args.apiVersion === "v1" && c.args.kind === "ServiceAccount"));
  assert.deepEqual((await headers(page)).map((h) => h.replace(/[↑↓]/, "")), ["Context", "Namespace", "Name", "Age"]);
  assert.equal(await page.title(), "ServiceAccounts — 2 contexts");
  await page.close();

  const all = await env.browser.open(listAt(BOTH));
  await all.getByRole("row").nth(1).waitFor();
  const wide = await waitForCalls(all, "start_watcher", 2);
  assert.deepEqual(wide.map((c) => `${c.args.context}/${c.args.namespace}`).sort(), ["fake-cert/", "fake-token/"]);
  await all.close();
});

test("one context: no Context column; objects added, deleted and recreated follow within a second", async () => {
  const ns = freshNamespace("live");
  await load(account(ns, "keeper", { creationTimestamp: "2020-01-01T00:00:00Z" }), account(ns, "phoenix", { creationTimestamp: "2020-01-01T00:00:00Z" }));
  const page = await env.browser.open(listAt("fake-token", `&namespaces=${ns}`));
  await waitForCount(page, "2 ServiceAccounts");
  assert.deepEqual((await headers(page)).map((h) => h.replace(/[↑↓]/, "")), ["Name", "Age"]);

  await load(account(ns, "newcomer"));
  await waitForCount(page, "3 ServiceAccounts", 1000);
  await remove(ns, "keeper");
  await waitForCount(page, "2 ServiceAccounts", 1000);
  assert.deepEqual(await cellsOf(page, "name"), ["newcomer", "phoenix"]);

  // Same name, new uid: one row whose age starts again.
  assert.match((await cellsOf(page, "creationTimestamp"))[1], /^\d+d/);
  await remove(ns, "phoenix");
  await load(account(ns, "phoenix"));
  await page.waitForFunction(
    () => {
      const ages = [...document.querySelectorAll("[role=cell][data-column=creationTimestamp]")].map((c) => c.textContent);
      return ages.length === 2 && /^\d+s$/.test(ages[1]);
    },
    null,
    { timeout: 1000 },
  );
  await waitForCount(page, "2 ServiceAccounts");
  await page.close();
});

test("a failing context: warning and its count, no cached data without its rows; green once the fault is gone", async () => {
  const ns = freshNamespace("fault");
  await load(account(ns, "one"));
  await control("POST", "/_fake/faults", { path: `/api/v1/namespaces/${ns}/serviceaccounts`, user: "fake-cert", status: 500, message: "etcd is away" });
  const page = await env.browser.open(listAt(BOTH, `&namespaces=${ns}`));
  const indicator = page.getByTestId("connection-indicator");
  await indicator.and(page.locator("[data-state=error]")).waitFor();
  await waitForCount(page, "1 ServiceAccount");
  await indicator.hover();
  const details = page.getByTestId("connection-details");
  await details.waitFor();
  const text = await details.textContent();
  assert.match(text, /1 of 2 contexts connected/);
  // The failing context never listed: the row shown is the other's, live.
  assert.doesNotMatch(text, /You're looking at cached data\./);
  assert.match(text, /500: Internal Server Error/);
  assert.match(text, /etcd is away/);
  await page.screenshot({ path: join(SHOTS, "list-indicator-error.png") });

  await control("DELETE", "/_fake/faults");
  await indicator.and(page.locator("[data-state=connected]")).waitFor({ timeout: 10_000 });
  await waitForCount(page, "2 ServiceAccounts");
  await page.close();
});

test("a context that refuses the token alone: the Connection Failure page; Try Reconnect reloads and restarts", async () => {
  const page = await env.browser.open(listAt("wrong"));
  const failure = page.getByTestId("connection-failure");
  await failure.waitFor();
  assert.match(await failure.textContent(), /Connection Failure.*Unable to connect due to errors below\..*401: Unauthorized.*wrong/s);
  const before = { reset: (await calls(page, "reset_state")).length, contexts: (await calls(page, "list_contexts")).length, starts: (await accountCalls(page, "start_watcher")).length };
  await failure.getByRole("button", { name: "Try Reconnect" }).click();
  await waitForCalls(page, "start_watcher", before.starts + 1);
  const [resets, lists, starts] = [await calls(page, "reset_state"), await calls(page, "list_contexts"), await accountCalls(page, "start_watcher")];
  assert.equal(resets.length, before.reset + 1);
  assert.equal(lists.length, before.contexts + 1);
  // In this order: the reset, the contexts, then the watcher.
  assert.ok(resets.at(-1).id < lists.at(-1).id && lists.at(-1).id < starts.at(-1).id);
  await failure.waitFor();
  await page.close();
});

test("a tab asleep for 300 s stops watching; on return the rows show at once and the changes follow", async () => {
  const ns = freshNamespace("sleep");
  await load(account(ns, "stays"), account(ns, "goes"));
  const page = await env.browser.context.newPage();
  await page.clock.install();
  await page.goto(listAt("fake-token", `&namespaces=${ns}`));
  await waitForCount(page, "2 ServiceAccounts");
  const ids = (await accountCalls(page, "start_watcher")).map((c) => c.args.id);

  // A second tab, moved on to an object's page so that nothing else watches the kind.
  await page.keyboard.press("Control+t");
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 2);
  assert.equal(await page.getByRole("tab").nth(0).textContent(), "ServiceAccounts×");
  await page.locator("[data-tab]:not([hidden])").getByRole("link", { name: "stays" }).click();
  await page.locator("[data-tab]:not([hidden]) [data-testid=detail-header]").waitFor();
  await page.clock.runFor(301_000);
  await page.waitForFunction(() => document.querySelector("[data-tab][data-sleeping=true]") !== null);
  // Every watcher of the sleeping tab ends (the new tab runs watchers of its own).
  await page.waitForFunction(
    (ids) => {
      const aborted = new Set([...window.__wire.calls.values()].filter((c) => c.cmd === "abort_watcher").map((c) => c.args.id));
      return ids.every((id) => aborted.has(id));
    },
    ids,
  );

  await remove(ns, "goes");
  await load(account(ns, "arrives"));
  // The cluster answers the woken list late, so that what shows at once can
  // only be the cached rows, however fast the answer would come.
  await control("POST", "/_fake/faults", { path: `/api/v1/namespaces/${ns}/serviceaccounts`, method: "GET", delay_ms: 2000 });
  const startsBefore = (await accountCalls(page, "start_watcher")).length;
  await page.getByRole("tab").nth(0).click();
  // The cached rows, without a spinner.
  assert.equal(await page.getByTestId("list-loading").count(), 0);
  assert.deepEqual((await cellsOf(page, "name")).sort(), ["goes", "stays"]);
  await control("DELETE", "/_fake/faults");
  // The list's own watcher (the object page in the other tab runs watchers of other kinds and of one name).
  const isListWake = (c) => c.args.kind === "ServiceAccount" && !c.args.fieldSelector;
  await page.waitForFunction(
    (n) => [...window.__wire.calls.values()].filter((c) => c.cmd === "start_watcher").slice(n).some((c) => c.args.kind === "ServiceAccount" && !c.args.fieldSelector),
    startsBefore,
  );
  const wake = (await calls(page, "start_watcher")).slice(startsBefore).find(isListWake);
  assert.equal(Object.keys(wake.args.uidMap).length, 2);
  await page.waitForFunction(() => {
    const names = [...document.querySelectorAll("[role=cell][data-column=name]")].map((c) => c.textContent).sort();
    return names.join() === "arrives,stays";
  });
  await page.close();
});

test("Reload in another window's picker restarts this window's list, which then follows changes", async () => {
  const ns = freshNamespace("reload");
  await load(account(ns, "first"));
  const page = await env.browser.open(listAt("fake-token", `&namespaces=${ns}`));
  await waitForCount(page, "1 ServiceAccount");
  const starts = (await accountCalls(page, "start_watcher")).length;

  const other = await env.browser.open(at("/?skipAutoReconnect=true"));
  await other.getByTestId("context-picker").waitFor();
  await other.getByRole("button", { name: "Reload" }).click();
  await waitForCalls(page, "start_watcher", starts + 1);
  await load(account(ns, "second"));
  await waitForCount(page, "2 ServiceAccounts");
  await other.close();
  await page.close();
});

test("screenshots: a list over two contexts in both themes", async () => {
  const [a, b] = [freshNamespace("shop"), freshNamespace("billing")];
  await load(account(a, "builder"), account(a, "deployer"), account(a, "default"), account(b, "monitoring-agent"), account(b, "default"));
  for (const scheme of ["dark", "light"]) {
    const page = await env.browser.context.newPage();
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width: 1200, height: 560 });
    await page.goto(listAt(BOTH, `&namespaces=${a},${b}`));
    await waitForCount(page, "10 ServiceAccounts");
    // Dense rows, the first right under the header.
    const rowBox = await page.locator("[role=row][data-row]").first().boundingBox();
    const headerBox = await page.locator("[role=row]:not([data-row])").boundingBox();
    assert.equal(Math.round(rowBox.height), 28);
    assert.equal(Math.round(rowBox.y), Math.round(headerBox.y + headerBox.height));
    await page.screenshot({ path: join(SHOTS, `list-two-contexts-${scheme}.png`) });
    await page.close();
  }
});

test("screenshots: the indicator's tooltip with an error, and the Connection Failure page", async () => {
  const ns = freshNamespace("tooltip");
  await load(account(ns, "builder"), account(ns, "deployer"));
  const page = await env.browser.context.newPage();
  await page.setViewportSize({ width: 1100, height: 480 });
  await page.goto(listAt("fake-token%2Cwrong", `&namespaces=${ns}`));
  const indicator = page.getByTestId("connection-indicator");
  await indicator.and(page.locator("[data-state=error]")).waitFor();
  await indicator.hover();
  await page.getByTestId("connection-details").filter({ hasText: "401: Unauthorized" }).waitFor();
  await page.screenshot({ path: join(SHOTS, "list-indicator-tooltip.png") });

  await page.goto(listAt("wrong"));
  await page.getByTestId("connection-failure").waitFor();
  await page.screenshot({ path: join(SHOTS, "list-connection-failure-401.png") });
  await page.close();
});

test("a header click sorts, marks the column and is kept; 600 rows draw 500, 550 after the bottom", async () => {
  const ns = freshNamespace("many");
  await load(...Array.from({ length: 600 }, (_, i) => account(ns, `sa-${String(i).padStart(3, "0")}`)));
  const page = await env.browser.open(listAt("fake-token", `&namespaces=${ns}`));
  await waitForCount(page, "600 ServiceAccounts");
  const table = page.getByTestId("resource-table");
  assert.equal(await table.getAttribute("data-rows"), "500");
  // Only the rows in view are in the page.
  assert.ok((await rowCount(page)) < 100);

  await table.evaluate((el) => (el.scrollTop = el.scrollHeight));
  await table.and(page.locator("[data-rows='550']")).waitFor();

  const name = page.getByRole("columnheader", { name: /^Name/ });
  assert.equal(await name.textContent(), "Name↑");
  await name.click();
  assert.equal(await name.textContent(), "Name↓");
  // The click also sets the limit back and scrolls to the top.
  await table.and(page.locator("[data-rows='500']")).waitFor();
  await page.waitForFunction(() => document.querySelector("[data-testid=resource-table]").scrollTop === 0);
  assert.equal((await cellsOf(page, "name"))[0], "sa-599");

  await page.reload();
  await waitForCount(page, "600 ServiceAccounts");
  assert.equal(await page.getByRole("columnheader", { name: /^Name/ }).textContent(), "Name↓");
  assert.equal((await cellsOf(page, "name"))[0], "sa-599");
  await page.close();
});
