// Lists as tools in the browser: the filter box, selection by mouse and keys,
// copying rows, the row menu and its shortcuts.
import assert from "node:assert/strict";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, invoke, launchBrowser, recordCalls, startApp, startFakeCluster } from "./harness.mjs";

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

// The page as it stands, in the dark and the light theme.
async function shoot(page, name) {
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.screenshot({ path: join(SHOTS, `${name}-${scheme}.png`) });
  }
}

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
  await shoot(page, "list-filter-help");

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
  await shoot(page, "list-filtered");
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

  // A press on gamma dragged up to beta takes those two.
  const from = await row(page, "gamma").locator("[data-column=creationTimestamp]").boundingBox();
  const to = await row(page, "beta").locator("[data-column=creationTimestamp]").boundingBox();
  await page.mouse.move(from.x + 5, from.y + 5);
  await page.mouse.down();
  await page.mouse.move(to.x + 5, to.y + 5, { steps: 3 });
  await page.mouse.up();
  await waitForCount(page, "2 of 3 selected");
  assert.deepEqual(await selectedNames(page), ["beta", "gamma"]);
  await page.close();

  const two = await env.browser.open(at(`/explore/${BOTH}?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(two, "6 ServiceAccounts");
  await two.locator("[role=row][data-row] [data-column=creationTimestamp]").first().click();
  await two.keyboard.press("Control+c");
  await two.getByText("1 row copied to clipboard").waitFor();
  assert.match(await two.evaluate(() => navigator.clipboard.readText()), /^"Context","Name","Age"\n"fake-(cert|token)","alpha"/);
  await two.close();
});

test("keys select, clear and open; the row menu offers the Opens, the favourite, the YAML and Delete; Ctrl+F finds the box", async () => {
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

  // Ctrl+A takes every row; Escape clears them, and then leaves the table.
  await page.keyboard.press("Control+a");
  await waitForCount(page, "3 of 3 selected");
  await page.keyboard.press("Escape");
  await waitForCount(page, "3 ServiceAccounts");
  const inTable = () => page.evaluate(() => document.activeElement?.getAttribute("data-testid") === "resource-table");
  assert.equal(await inTable(), true);
  await page.keyboard.press("Escape");
  assert.equal(await inTable(), false);
  assert.equal(await page.locator("[role=row][data-focused]").count(), 0);

  await row(page, "two").click({ button: "right" });
  const menu = page.getByTestId("context-menu");
  assert.deepEqual(await menu.getByRole("menuitem").locator("span").allTextContents(), [
    "Open",
    "Open in New Tab",
    "Open in New Window",
    "Add to Favorites",
    "View YAML",
    "Delete",
  ]);
  await shoot(page, "list-selection-menu");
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

  // Back in the list: the row that had the focus has it again.
  await page.keyboard.press("Alt+ArrowLeft");
  await waitForCount(page, "3 ServiceAccounts");
  await page.locator("[role=row][data-focused]:visible [data-column=name]", { hasText: /^two$/ }).waitFor();
  await page.keyboard.press("Control+f");
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Filter...");
  await page.close();
});

const prefsFile = () => join(env.app.configDir, "preferences.json");
async function customColumns() {
  try {
    return JSON.parse(await readFile(prefsFile(), "utf8")).custom_columns ?? {};
  } catch {
    return {};
  }
}
async function waitForPrefs(check, what) {
  const until = Date.now() + 10_000;
  let last;
  while (Date.now() < until) {
    last = await customColumns();
    if (check(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`custom_columns never held ${what}: ${JSON.stringify(last)}`);
}
const headerTitles = async (page) => (await page.locator("[role=columnheader]:visible").allTextContents()).map((h) => h.replace(/[↑↓]/, ""));
async function waitForHeaders(page, expected) {
  const until = Date.now() + 10_000;
  let last;
  while (Date.now() < until) {
    last = await headerTitles(page);
    if (JSON.stringify(last) === JSON.stringify(expected)) return;
    await page.waitForTimeout(50);
  }
  assert.deepEqual(last, expected);
}
const labelled = (namespace, name, labels) => ({ apiVersion: "v1", kind: "ServiceAccount", metadata: { namespace, name, labels } });

test("hidden, moved and resized columns survive a reload; a label column shows, sorts and is in the preferences", async () => {
  const ns = freshNamespace("cols");
  await load(labelled(ns, "front", { app: "web" }), labelled(ns, "back", { app: "api" }), labelled(ns, "plain", {}));
  const url = at(`/explore/${BOTH}?path=/v1/ServiceAccount&namespaces=${ns}`);
  const page = await env.browser.open(url);
  await waitForCount(page, "6 ServiceAccounts");
  await page.getByRole("button", { name: "Column Settings" }).click();
  const popup = page.getByTestId("column-settings");
  await popup.waitFor();
  assert.equal(await popup.locator("input[type=checkbox]").count(), 1); // Context, Name: none; Age: one
  await popup.getByLabel("Show Age").uncheck();
  await popup.locator("li[data-column=name]").dragTo(popup.locator("li[data-column=context]"));
  await page.keyboard.press("Escape");
  await popup.waitFor({ state: "detached" });
  assert.deepEqual(await headerTitles(page), ["Name", "Context"]);

  const handle = page.locator("[role=columnheader][data-column=context] [data-testid=resize-handle]");
  const box = await handle.boundingBox();
  await page.mouse.move(box.x + 2, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x + 2 + 160, box.y + 5, { steps: 4 });
  await page.mouse.up();
  const widthOf = () => page.locator("[role=columnheader][data-column=context]").evaluate((el) => el.style.width);
  const resized = await widthOf();
  assert.match(resized, /^\d+(\.\d+)?rem$/);
  assert.deepEqual(await headerTitles(page), ["Name", "Context"]);
  assert.equal(await page.locator("[role=columnheader][data-column=name]").getAttribute("aria-sort"), "ascending", "the end of a drag is no sort click");
  await page.reload();
  await waitForCount(page, "6 ServiceAccounts");
  assert.deepEqual(await headerTitles(page), ["Name", "Context"]);
  assert.equal(await widthOf(), resized);

  // A user column from the label "app".
  await page.getByRole("button", { name: "Column Settings" }).click();
  await popup.getByRole("button", { name: "Add custom column" }).click();
  await popup.locator("select").selectOption("labels.app");
  await popup.getByPlaceholder("Title (optional)").fill("App");
  await shoot(page, "list-column-settings-add");
  await popup.getByRole("button", { name: "Save" }).click();
  await waitForPrefs((c) => c["v1.ServiceAccount"]?.["labels.app"]?.title === "App", "the App column");
  await popup.locator("li[data-column='labels.app']").waitFor();
  await shoot(page, "list-column-settings");
  await page.keyboard.press("Escape");
  await waitForHeaders(page, ["Name", "Context", "App"]);
  await page.locator("[role=columnheader][data-column='labels.app']").click();
  const apps = () => page.locator("[role=row] [role=cell][data-column='labels.app']").allTextContents();
  await page.waitForFunction(() => document.querySelector("[role=columnheader][data-column='labels.app']")?.getAttribute("aria-sort"));
  const sortedApps = await apps();
  assert.deepEqual(sortedApps.filter((a) => a !== "-"), ["api", "api", "web", "web"]);
  assert.equal(sortedApps.filter((a) => a === "-").length, 2);

  // Reset: the user column leaves the preferences, the defaults come back.
  await page.getByRole("button", { name: "Column Settings" }).click();
  await popup.getByRole("button", { name: "Reset to default" }).click();
  await waitForPrefs((c) => !c["v1.ServiceAccount"], "no ServiceAccount columns");
  await page.keyboard.press("Escape");
  await waitForHeaders(page, ["Context", "Name", "Age"]);
  await page.close();
});

test("a label changed on the cluster flashes its App cell once; Name never flashes", async () => {
  const ns = freshNamespace("flash");
  await load(labelled(ns, "blinker", { app: "one" }));
  const page = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount&namespaces=${ns}`));
  await waitForCount(page, "1 ServiceAccount");
  await page.getByRole("button", { name: "Column Settings" }).click();
  const popup = page.getByTestId("column-settings");
  await popup.getByRole("button", { name: "Add custom column" }).click();
  await popup.getByPlaceholder("Title (optional)").fill("App");
  await popup.getByRole("button", { name: "Save" }).click();
  await page.keyboard.press("Escape");
  await page.locator("[role=cell][data-column='labels.app']", { hasText: "one" }).waitFor();
  await page.evaluate(() => {
    window.__flashes = [];
    const animate = Element.prototype.animate;
    Element.prototype.animate = function (...args) {
      window.__flashes.push(this.getAttribute("data-column"));
      return animate.apply(this, args);
    };
  });
  await load(labelled(ns, "blinker", { app: "two" }));
  await page.locator("[role=cell][data-column='labels.app']", { hasText: "two" }).waitFor();
  // The flash starts within a frame of the new value; two frames more give a
  // second, wrong one time to show.
  await page.waitForFunction(() => window.__flashes.length > 0, null, { timeout: 10_000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual(await page.evaluate(() => window.__flashes), ["labels.app"]);

  await page.getByRole("button", { name: "Column Settings" }).click();
  await popup.getByRole("button", { name: "Reset to default" }).click();
  await page.close();
});

async function stored(page, key, want) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let value = null;
  for (let tries = 0; value !== want && tries < 500; tries++) [value] = await invoke(page, "plugin:store|get", { rid, key });
  return value;
}
const namespace = (name, more = {}) => ({ apiVersion: "v1", kind: "Namespace", metadata: { name, ...more } });

test("the namespace selector: Ctrl+N, fuzzy search, select all matching, a typed name, stored names while the list is slow", async () => {
  const tag = `q${++serial}`;
  const [a, b, w] = [`${tag}team-1`, `${tag}team-22`, `${tag}web`];
  await load(namespace(a), namespace(b), namespace(w));
  const page = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount`));
  const selector = page.locator("[data-testid=namespace-selector]:visible input[role=combobox]");
  await page.waitForFunction(() => document.querySelector("[data-testid=namespace-selector] input")?.disabled === false);
  await page.keyboard.press("Control+n");
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Switch Namespace");
  const dropdown = page.getByTestId("namespace-dropdown");
  await dropdown.getByText("All namespaces").waitFor();

  await selector.pressSequentially(`${tag}team`);
  await dropdown.getByText("Select all matching").waitFor();
  await shoot(page, "list-namespace-search");
  await dropdown.getByText("Select all matching").click();
  await page.keyboard.press("Tab");
  const until = Date.now() + 10_000;
  let watched = [];
  while (Date.now() < until) {
    watched = (await calls(page, "start_watcher")).filter((c) => c.args.kind === "ServiceAccount").map((c) => c.args.namespace);
    if (watched.includes(a) && watched.includes(b)) break;
    await page.waitForTimeout(50);
  }
  assert.ok(watched.includes(a) && watched.includes(b), JSON.stringify(watched));
  assert.equal(await selector.inputValue(), "2 namespaces");

  // A name no cluster holds: selected as typed, no rows and no error.
  await selector.focus();
  await selector.pressSequentially("ghost");
  await dropdown.getByText("No namespaces match your search.").waitFor();
  assert.match(await dropdown.textContent(), /Press Enter to select\s*"ghost"/);
  await page.keyboard.press("Enter");
  await page.getByText("No ServiceAccounts", { exact: true }).waitFor();
  assert.equal(await page.locator("[data-testid=connection-indicator][data-state=error]").count(), 0);
  assert.equal(await stored(page, "context.fake-token.current-namespaces", '["ghost"]'), '["ghost"]');
  // Stored as typed; watched in the form namespace names take.
  await selector.focus();
  await selector.pressSequentially("Phantom");
  await page.keyboard.press("Enter");
  assert.equal(await stored(page, "context.fake-token.current-namespaces", '["Phantom"]'), '["Phantom"]');
  const phantom = Date.now() + 10_000;
  while (Date.now() < phantom && !(await calls(page, "start_watcher")).some((c) => c.args.namespace === "phantom")) await page.waitForTimeout(50);
  const asked = (await calls(page, "start_watcher")).map((c) => c.args.namespace);
  assert.ok(asked.includes("phantom") && !asked.includes("Phantom"), JSON.stringify(asked));
  const names = JSON.parse(await stored(page, "context.fake-token.namespaces", "never"));
  assert.ok([a, b, w].every((n) => names.includes(n)), JSON.stringify(names));
  await page.close();

  // The namespace list held up: a new window offers what was stored.
  await env.cluster.control("POST", "/_fake/faults", { path: "/api/v1/namespaces", delay_ms: 8000 });
  try {
    const slow = await env.browser.open(at(`/explore/fake-token?path=/v1/ServiceAccount`));
    const box = slow.locator("[data-testid=namespace-selector] input[role=combobox]");
    await slow.getByTestId("namespaces-loading").waitFor();
    await box.focus();
    await slow.getByTestId("namespace-dropdown").getByText(w, { exact: true }).waitFor();
    await slow.close();
  } finally {
    await env.cluster.control("DELETE", "/_fake/faults");
  }
});
