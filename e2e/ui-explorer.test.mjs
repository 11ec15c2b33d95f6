// The explorer in the browser: its URL, tabs, their keys and links, and the not-found screens.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const env = useApp();

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const tabs = (page) => page.getByRole("tab");
const selectedTab = (page) => page.locator('[role=tab][aria-selected="true"]');
const shownView = (page) => page.locator("[data-tab]:not([hidden]) [data-testid=view-name]");

test("an explorer address opens its first tab, an older-form path resolves, and the contexts are remembered", async () => {
  const page = await env.browser.open(at("/explore/prod,us%2Feast?path=builtin/pod/prod/default/web-0&namespaces=default"));
  await page.getByTestId("view-name").filter({ hasText: "PodView" }).waitFor();
  assert.equal(await tabs(page).count(), 0, "no tab bar with one tab");

  // The write may still be on its way; the store answers each call in turn.
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  let stored = null;
  for (let tries = 0; stored === null && tries < 500; tries++)
    [stored] = await invoke(page, "plugin:store|get", { rid, key: "app.connected_contexts" });
  assert.equal(stored, '["prod","us/east"]');
  await page.close();
});

test("tab keys select, duplicate and close tabs, and a window holds at most 10", async () => {
  const page = await env.browser.open(at("/explore/prod?path=/v1/Pod"));
  await shownView(page).filter({ hasText: "PodList" }).waitFor();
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
  assert.equal(await shownView(page).textContent(), "PodList");
  await page.close();
});

test("links: Ctrl+click opens a background tab, a plain click navigates, Back returns", async () => {
  const page = await env.browser.open(at("/explore/prod?path=/design"));
  await page.getByTestId("design").waitFor();
  await page.getByRole("link", { name: "Pods" }).click({ modifiers: ["Control"] });
  await page.waitForFunction(() => document.querySelectorAll("[role=tab]").length === 2);
  assert.equal(await selectedTab(page).textContent(), "Design×");
  assert.equal(await page.getByTestId("design").isVisible(), true);

  await tabs(page).nth(1).click();
  await shownView(page).filter({ hasText: "PodList" }).waitFor();

  await tabs(page).nth(0).click();
  await page.getByRole("link", { name: "Cluster overview" }).click();
  await shownView(page).filter({ hasText: "ClusterOverview" }).waitFor();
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
