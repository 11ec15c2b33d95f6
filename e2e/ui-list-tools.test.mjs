// Lists as tools in the browser: the filter box, selection by mouse and keys,
// copying rows, the row menu and its shortcuts.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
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
  await env.browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: env.app.origin });
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
});

const BOTH = "fake-token%2Cfake-cert";
const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const load = (...objects) => env.cluster.control("POST", "/_fake/objects", objects);
const account = (namespace, name, created = "2024-03-01T08:00:00Z") => ({
  apiVersion: "v1",
  kind: "ServiceAccount",
  metadata: { namespace, name, creationTimestamp: created },
});

let serial = 0;
const freshNamespace = (what) => `${what}-${++serial}`;

const count = (page) => page.locator("[data-testid=row-count]:visible");
const names = (page) => page.locator("[role=row] [role=cell][data-column=name]").allTextContents();
async function waitForCount(page, text, timeout = 10_000) {
  await count(page).filter({ hasText: new RegExp(`^${text}$`) }).waitFor({ timeout });
}
const filterBox = (page) => page.locator("input[placeholder='Filter...']:visible");
const row = (page, name) =>
  page.locator("[role=row][data-row]", { has: page.locator("[data-column=name]", { hasText: new RegExp(`^${name}$`) }) });
const selectedNames = (page) =>
  page.locator("[role=row][aria-selected=true] [data-column=name]").allTextContents();

async function typeFilter(page, text) {
  await filterBox(page).fill(text);
}

test("the filter language narrows the list; nonsense matches all; the text stays with the tab", async () => {
  const ns = freshNamespace("filter");
  await load(account(ns, "web"), account(ns, "team-1"), account(ns, "team-22"), account(ns, "archive"));
  const page = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(page, "4 ServiceAccounts");

  const cases = [
    ["/^team-\\d$/", ["team-1"], "1 of 4 ServiceAccounts"],
    ["(web | team*) !team-22", ["team-1", "web"], "2 of 4 ServiceAccounts"],
    ["!", ["archive", "team-1", "team-22", "web"], "4 ServiceAccounts"],
    ["/(/", ["archive", "team-1", "team-22", "web"], "4 ServiceAccounts"],
  ];
  for (const [query, expected, countText] of cases) {
    await typeFilter(page, query);
    await waitForCount(page, countText.replace(/[()]/g, "\\$&"));
    assert.deepEqual((await names(page)).sort(), expected, query);
  }

  // The help shows while the box is empty.
  await typeFilter(page, "");
  await filterBox(page).blur();
  await filterBox(page).focus();
  const help = page.getByTestId("filter-help");
  await help.waitFor();
  assert.match(await help.textContent(), /AND.*worker webapp.*OR.*worker \| webapp.*NOT.*!completed/);
  await page.screenshot({ path: join(SHOTS, "list-filter-help.png") });

  await typeFilter(page, "zzz");
  await page.getByText("No ServiceAccounts matching 'zzz'").waitFor();
  await page.keyboard.press("Escape");
  assert.notEqual(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Filter...");

  // Another tab and back: the text is the tab's.
  await page.keyboard.press("Control+t");
  await page.keyboard.press("Control+1");
  assert.equal(await filterBox(page).inputValue(), "zzz");
  await page.getByRole("button", { name: "Reset Filters" }).click();
  await waitForCount(page, "4 ServiceAccounts");
  assert.equal(await filterBox(page).inputValue(), "");

  await typeFilter(page, "team");
  await waitForCount(page, "2 of 4 ServiceAccounts");
  await page.screenshot({ path: join(SHOTS, "list-filtered.png") });
  await page.close();

  const fromPath = await env.browser.open(at(`/explore/fake-token?path=${encodeURIComponent(`/v1/ServiceAccount?filter=web`)}&namespaces=${ns}`));
  await waitForCount(fromPath, "1 of 4 ServiceAccounts");
  assert.equal(await filterBox(fromPath).inputValue(), "web");
  await fromPath.close();
});

test("click and shift-click select; Ctrl+C copies CSV without the Context column over one context", async () => {
  const ns = freshNamespace("copy");
  await load(account(ns, "alpha"), account(ns, "beta"), account(ns, "gamma"));
  const page = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(page, "3 ServiceAccounts");
  await row(page, "alpha").locator("[data-column=creationTimestamp]").click();
  await row(page, "beta").locator("[data-column=creationTimestamp]").click({ modifiers: ["Shift"] });
  await waitForCount(page, "2 of 3 selected");
  await page.keyboard.press("Control+c");
  await page.getByText("2 rows copied to clipboard").waitFor();
  const text = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(text, ['"Name","Age"', '"alpha","2024-03-01T08:00:00.000Z"', '"beta","2024-03-01T08:00:00.000Z"'].join("\n"));

  await row(page, "gamma").locator("[data-column=creationTimestamp]").click({ modifiers: ["Control"] });
  await waitForCount(page, "3 of 3 selected");
  await page.close();

  const two = await env.browser.open(at(`/explore/${BOTH}?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(two, "6 ServiceAccounts");
  await two.locator("[role=row][data-row] [data-column=creationTimestamp]").first().click();
  await two.keyboard.press("Control+c");
  await two.getByText("1 row copied to clipboard").waitFor();
  assert.match(await two.evaluate(() => navigator.clipboard.readText()), /^"Context","Name","Age"\n"fake-(cert|token)","alpha"/);
  await two.close();
});

test("keys select, clear and open; the row menu offers the three Opens; Ctrl+F finds the box", async () => {
  const ns = freshNamespace("keys");
  await load(account(ns, "one"), account(ns, "two"), account(ns, "three"));
  const page = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(page, "3 ServiceAccounts");
  await page.getByTestId("resource-table").focus();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Space");
  await page.keyboard.press("Shift+ArrowDown");
  await waitForCount(page, "2 of 3 selected");
  assert.deepEqual(await selectedNames(page), ["one", "three"]);
  await page.keyboard.press("Escape");
  await waitForCount(page, "3 ServiceAccounts");

  // Ctrl+A takes every row; a second Escape leaves the table.
  await page.keyboard.press("Control+a");
  await waitForCount(page, "3 of 3 selected");
  await page.keyboard.press("Escape");
  await waitForCount(page, "3 ServiceAccounts");

  await row(page, "two").click({ button: "right" });
  const menu = page.getByTestId("context-menu");
  assert.deepEqual(await menu.getByRole("menuitem").locator("span").allTextContents(), ["Open", "Open in New Tab", "Open in New Window"]);
  await page.screenshot({ path: join(SHOTS, "list-selection-menu.png") });
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });

  // Ctrl+Enter opens the focused row in a background tab, Enter in this one.
  await page.getByTestId("resource-table").focus();
  await page.keyboard.press("Control+Enter");
  await page.getByRole("tab").nth(1).waitFor();
  assert.match(await page.getByRole("tab").nth(0).getAttribute("aria-selected"), /true/);
  await page.getByTestId("resource-table").focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.querySelector("[data-testid=resource-list]"));

  await page.keyboard.press("Alt+ArrowLeft");
  await waitForCount(page, "3 ServiceAccounts");
  await page.keyboard.press("Control+f");
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Filter...");
  await page.close();
});
