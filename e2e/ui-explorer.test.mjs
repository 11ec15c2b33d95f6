// The explorer in the browser: its URL, tabs, their keys and links, and the not-found screens.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const env = useApp();

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const tabs = (page) => page.getByRole("tab");
const selectedTab = (page) => page.locator('[role=tab][aria-selected="true"]');
const shownView = (page) => page.locator("[data-tab]:not([hidden]) [data-testid=view-name]");
const shownOverview = (page) => page.locator("[data-tab]:not([hidden]) [data-testid=overview-page] h1");
const podList = (page) => page.locator('[data-tab]:not([hidden]) [data-testid=resource-list][data-list-id="objects-list-v1-Pod"]');

// The stored connected contexts once they read `want`, or what they read after
// 500 looks: the write may still be on its way, and the store answers each call in turn.
async function connectedContexts(page, want) {
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let stored = null;
  for (let tries = 0; stored !== want && tries < 500; tries++)
    [stored] = await invoke(page, "plugin:store|get", { rid, key: "app.connected_contexts" });
  return stored;
}

test("an explorer address opens its first tab, an older-form path resolves, and the contexts are remembered", async () => {
  const page = await env.browser.open(at("/explore/prod,us%2Feast?path=builtin/pod/prod/default/web-0&namespaces=default"));
  // The generic object page stands in for the pod page.
  await page.getByTestId("detail-frame").waitFor();
  await page.waitForFunction(() => document.title === "default/web-0 — Pod — prod");
  assert.equal(await tabs(page).count(), 0, "no tab bar with one tab");

  assert.equal(await connectedContexts(page, '["prod","us/east"]'), '["prod","us/east"]');
  await page.close();
});

test("a query key given twice takes its last value, as in a tab path", async () => {
  const page = await env.browser.open(at("/explore/prod?path=/event&path=/v1/Pod&namespaces=a&namespaces=b"));
  await podList(page).waitFor();
  assert.equal(await page.getByText("Oops, this is unexpected...").count(), 0);
  await page.close();
});

test("a permalink's window address keeps the tab's query and a context holding '/'", async () => {
  // The address the native side opens for the permalink of pod web-0 of
  // context us/east with its Logs tab.
  const page = await env.browser.open(at("/explore/us%2Feast?namespaces=default&path=/v1/Pod/us%252Feast/default/web-0%3Ftab%3DLogs"));
  await page.locator("[data-tab]:not([hidden]) [data-testid=detail-frame]").waitFor();
  await page.waitForFunction(() => document.title === "default/web-0 — Pod — us/east");
  await page.close();
});

test("contexts the explorer moves to without reloading are remembered", async () => {
  const page = await env.browser.open(at("/explore/a?path=/v1/Pod"));
  await podList(page).waitFor();
  await page.evaluate(() => {
    history.pushState(null, "", "/explore/b%2Cc");
    dispatchEvent(new PopStateEvent("popstate"));
  });
  assert.equal(await connectedContexts(page, '["b","c"]'), '["b","c"]');
  assert.equal(await podList(page).count(), 1, "the window keeps its tab");
  await page.close();
});

test("tab keys select, duplicate and close tabs, and a window holds at most 10", async () => {
  const page = await env.browser.open(at("/explore/prod?path=/v1/Pod"));
  await podList(page).waitFor();
  for (let i = 0; i < 12; i++) await page.keyboard.press("Control+t");
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 10);
  assert.equal(await tabs(page).count(), 10);
  assert.equal(await page.getByTitle("New Tab").isDisabled(), true);

  await page.keyboard.press("Control+1");
  await tabs(page).nth(0).and(selectedTab(page)).waitFor();
  await page.keyboard.press("Control+Shift+Tab");
  await tabs(page).nth(9).and(selectedTab(page)).waitFor();
  await page.keyboard.press("Control+Tab");
  await tabs(page).nth(0).and(selectedTab(page)).waitFor();
  await page.keyboard.press("Control+3");
  await tabs(page).nth(2).and(selectedTab(page)).waitFor();

  // Close Window closes the current tab while there are others.
  await page.keyboard.press("Control+w");
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 9);
  await tabs(page).nth(1).and(selectedTab(page)).waitFor();
  assert.equal(await podList(page).count(), 1);
  await page.close();
});

test("links: Ctrl+click opens a background tab, a plain click navigates, Back returns", async () => {
  const page = await env.browser.open(at("/explore/prod?path=/design"));
  await page.getByTestId("design").waitFor();
  await page.getByTestId("design").getByRole("link", { name: "Pods" }).click({ modifiers: ["Control"] });
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 2);
  assert.equal(await selectedTab(page).textContent(), "Design×");
  assert.equal(await page.getByTestId("design").isVisible(), true);

  await tabs(page).nth(1).click();
  await podList(page).waitFor();

  await tabs(page).nth(0).click();
  await page.getByTestId("design").getByRole("link", { name: "Cluster overview" }).click();
  await shownOverview(page).filter({ hasText: "Cluster Overview" }).waitFor();
  assert.equal(await tabs(page).count(), 2);
  await page.getByRole("button", { name: "Back" }).click();
  await page.getByTestId("design").waitFor();
  await page.close();
});

test("unknown window routes and unknown tab paths show the not-found screen", async () => {
  const page = await env.browser.open(at("/unknown/place"));
  const screen = page.getByTestId("not-found");
  await screen.waitFor();
  assert.equal(await screen.textContent(), "Nothing to see here./unknown/placeBack");
  await screen.getByRole("link", { name: "Back" }).click();
  await page.waitForURL((url) => url.pathname === "/");

  await page.goto(at("/explore/prod?path=/nothing/here"));
  await page.getByTestId("explorer").getByTestId("not-found").waitFor();
  assert.equal(await page.getByTestId("not-found").textContent(), "Nothing to see here./nothing/here");
  await page.close();
});

test("a tab asleep after 300 s stays asleep while the other tabs are switched, and wakes when selected", async () => {
  const page = await env.browser.context.newPage();
  await page.clock.install();
  await page.goto(at("/explore/prod?path=/v1/Pod"));
  await podList(page).waitFor();
  await page.keyboard.press("Control+t");
  await page.keyboard.press("Control+t");
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 3);
  await page.keyboard.press("Control+1");
  await tabs(page).nth(0).and(selectedTab(page)).waitFor();
  const sleeping = () =>
    page.evaluate(() => [...document.querySelectorAll("[data-tab]")].map((t) => t.dataset.sleeping === "true"));

  // The page's clock also runs on by itself: the margins allow for that.
  await page.clock.runFor(290_000);
  assert.deepEqual(await sleeping(), [false, false, false]);
  await page.clock.runFor(10_000);
  assert.deepEqual(await sleeping(), [false, true, true]);

  await page.keyboard.press("Control+2");
  await tabs(page).nth(1).and(selectedTab(page)).waitFor();
  await page.keyboard.press("Control+1");
  await tabs(page).nth(0).and(selectedTab(page)).waitFor();
  assert.deepEqual(await sleeping(), [false, false, true]);
  await page.clock.runFor(1_000);
  assert.deepEqual(await sleeping(), [false, false, true]);

  await page.keyboard.press("Control+3");
  await tabs(page).nth(2).and(selectedTab(page)).waitFor();
  assert.deepEqual(await sleeping(), [false, false, false]);
  await page.close();
});

// Last: it changes the preferences for the pages opened after it.
test("an explorer address without a path opens the initial view of the preferences", async () => {
  const page = await env.browser.open(at("/explore/prod"));
  await shownOverview(page).filter({ hasText: "Workloads Overview" }).waitFor();
  const content = await invoke(page, "get_preferences");
  await invoke(page, "update_preferences", { content: { ...content, initialView: "Pods" } });
  await page.close();
  const next = await env.browser.open(at("/explore/prod"));
  await podList(next).waitFor();
  await next.close();
});
