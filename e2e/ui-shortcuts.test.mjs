// Keyboard shortcuts in the browser: dialog layers and typing in fields.
import assert from "node:assert/strict";
import { test } from "node:test";

import { useApp } from "./harness.mjs";

const env = useApp();

test("a field takes single keys as typing while Ctrl shortcuts fire; an open dialog blocks the page's shortcuts", async () => {
  const page = await env.browser.open(`${env.app.origin}/explore/prod?path=/design#key=${env.app.key}`);
  const pressed = page.getByTestId("design-pressed");
  await pressed.waitFor();
  const expectPressed = (text) => page.waitForFunction((t) => document.querySelector("[data-testid=design-pressed]").textContent === t, `Pressed: ${text}`);

  await page.keyboard.press("l");
  await expectPressed("Logs");

  const filter = page.getByRole("textbox", { name: "Filter" });
  await filter.click();
  await page.keyboard.press("k");
  await page.keyboard.press("l");
  await page.keyboard.press("Control+k");
  await expectPressed("Logs, Search");
  assert.equal(await filter.inputValue(), "kl");

  await filter.blur();
  await page.keyboard.press("Shift+D");
  const dialog = page.getByRole("dialog");
  await dialog.waitFor();
  await page.keyboard.press("l");
  await page.keyboard.press("Control+k");
  // The dialog's own shortcut fires on its layer and closes it.
  await page.keyboard.press("Control+Enter");
  await dialog.waitFor({ state: "detached" });
  await expectPressed("Logs, Search, OK");

  await page.keyboard.press("Shift+D");
  await dialog.waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await page.keyboard.press("l");
  await expectPressed("Logs, Search, OK, Logs");
  await page.close();
});

test("tooltips, the sidebar and the palette name keys in words", async () => {
  const page = await env.browser.open(`${env.app.origin}/explore/prod?path=/design#key=${env.app.key}`);
  await page.getByTestId("design-pressed").waitFor();
  const search = page.getByTestId("design").getByRole("button", { name: "Search", exact: true });
  assert.equal(await search.getAttribute("title"), "Search Ctrl+K");
  assert.equal(await page.getByRole("button", { name: "Create Resource" }).getAttribute("title"), "Create Resource Ctrl+Shift+C");
  const sidebarSearch = page.getByRole("button", { name: /^Search\.\.\./ });
  assert.equal(await sidebarSearch.textContent(), "Search...Ctrl+K");
  await sidebarSearch.click();
  const hints = page.getByTestId("palette-hints");
  await hints.waitFor();
  await page.waitForFunction(() => document.querySelector("[data-testid=palette-hints]").textContent.includes("Open"));
  const text = await hints.textContent();
  assert.match(text, /EnterOpen/);
  assert.match(text, /EscClose/);
  assert.doesNotMatch(text, /[⌘⌃⌥⇧⏎⌫⇥]/);
  await page.close();
});
