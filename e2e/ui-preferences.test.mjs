// Preferences in every window and the Preferences dialog.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { invoke, launchBrowser, startApp, useApp } from "./harness.mjs";

const SCREENSHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const LIMIT = 10_000;

const env = useApp();

const prefsFile = () => join(env.app.configDir, "preferences.json");
const writePrefs = (record) => writeFile(prefsFile(), JSON.stringify(record), { mode: 0o600 });
const readPrefs = async () => JSON.parse(await readFile(prefsFile(), "utf8"));

// Polls the preferences file until `check` holds; fails with the last content.
async function fileHolds(check, what) {
  const until = Date.now() + LIMIT;
  let last;
  while (Date.now() < until) {
    last = await readPrefs().catch(() => undefined);
    if (last && check(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`the preferences file never held ${what}: ${JSON.stringify(last)}`);
}

async function startPage(url = env.app.address) {
  const page = await env.browser.open(url);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  return page;
}

// Opens the dialog with the gear button and goes to a tab.
async function openTab(page, title) {
  await page.getByRole("button", { name: "Settings" }).click();
  await page.getByRole("dialog").getByRole("heading", { name: "Preferences", level: 2 }).waitFor();
  await page.getByRole("tab", { name: title }).click();
  await page.waitForFunction((t) => document.querySelector("[role=tab][aria-selected=true]")?.textContent === t, title);
}

const titleIs = (page, title) => page.waitForFunction((t) => document.title === t, title);

test("Ctrl+/ opens the shortcuts, Escape closes, and the title follows the tab only without explorer tabs", async () => {
  await writePrefs({});
  const page = await startPage();
  await page.keyboard.press("Control+Slash");
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("heading", { name: "Preferences", level: 2 }).waitFor();
  assert.equal(await page.getByRole("tab", { selected: true }).textContent(), "Shortcuts");
  await dialog.getByRole("heading", { name: "Keyboard Shortcuts" }).waitFor();
  await dialog.getByText("Command Palette", { exact: true }).waitFor();
  const keysOf = (action) => dialog.getByTestId("shortcut").filter({ hasText: action }).getByTestId("keys").textContent();
  for (const [action, keys] of [
    ["Navigate Back", "Alt+←"],
    ["Keyboard Shortcuts", "Ctrl+/"],
    ["Navigate between rows", "↑ / ↓"],
    ["Select row", "Space"],
  ])
    assert.equal(await keysOf(action), keys, action);
  await titleIs(page, "Shortcuts");
  await page.getByRole("tab", { name: "Log Viewer" }).click();
  await titleIs(page, "Log Viewer");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await titleIs(page, "Context Selector");
  await page.close();

  const explorer = await env.browser.open(`${env.app.origin}/explore/prod?path=/design#key=${env.app.key}`);
  await titleIs(explorer, "Design");
  await explorer.keyboard.press("Control+Slash");
  await explorer.getByRole("dialog").waitFor();
  await explorer.getByRole("tab", { name: "General" }).click();
  assert.equal(await explorer.title(), "Design");
  await explorer.close();
});

test("a theme chosen in one window reaches another without a reload, and the file", async () => {
  await writePrefs({ theme: "dark" });
  const a = await startPage();
  const b = await startPage();
  await b.waitForFunction(() => document.documentElement.dataset.theme === "dark");
  await openTab(a, "General");
  await a.getByRole("radio", { name: "Light" }).click();
  await b.waitForFunction(() => document.documentElement.dataset.theme === "light");
  assert.equal((await readPrefs()).theme, "light");
  await a.close();
  await b.close();
});

test("the log viewer's font: a custom family is kept with the size, and System Default saves monospace", async () => {
  await writePrefs({ logViewer: { fontSize: 12, fontFamily: "Iosevka" } });
  const page = await startPage();
  await openTab(page, "Log Viewer");
  const family = page.locator("#settings-log-font-family");
  await page.waitForFunction(() => document.querySelector("#settings-log-font-family")?.value === "custom");
  assert.equal(await page.getByLabel("Custom font family").inputValue(), "Iosevka");
  await page.locator("#settings-log-font-size").selectOption("14");
  await fileHolds((p) => p.logViewer?.fontSize === 14, "font size 14");
  assert.deepEqual((await readPrefs()).logViewer, { fontSize: 14, fontFamily: "Iosevka" });
  await family.selectOption({ label: "System Default" });
  await fileHolds((p) => p.logViewer.fontFamily === "monospace", "the family monospace");
  const stack = await page.getByTestId("log-font-preview").evaluate((e) => getComputedStyle(e).fontFamily);
  assert.equal(stack, 'ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace');
  await page.close();
});

test("two changes without a pause both reach the file", async () => {
  await writePrefs({ theme: "dark" });
  const page = await startPage();
  await openTab(page, "Log Viewer");
  await page.evaluate(() => {
    const size = document.querySelector("#settings-log-font-size");
    size.value = "18";
    size.dispatchEvent(new Event("change", { bubbles: true }));
    [...document.querySelectorAll("[role=tab]")].find((t) => t.textContent === "General").click();
    [...document.querySelectorAll("[role=radio]")].find((t) => t.textContent === "Light").click();
  });
  const p = await fileHolds((p) => p.theme === "light" && p.logViewer?.fontSize === 18, "theme light and size 18");
  assert.equal(p.logViewer.fontFamily, "JetBrains Mono");
  await page.close();
});

test("the field manager drops blanks as it is typed, is saved on leaving the field and takes 40 characters", async () => {
  await writePrefs({});
  const page = await startPage();
  await openTab(page, "Experimental");
  const field = page.getByLabel("Field Manager");
  await field.pressSequentially("  my mgr ");
  assert.equal(await field.inputValue(), "mymgr");
  await page.getByRole("tab", { name: "Experimental" }).focus();
  await fileHolds((p) => p.experimental?.fieldManager === "mymgr", 'the field manager "mymgr"');
  await field.fill("");
  await field.pressSequentially("a".repeat(41));
  assert.equal(await field.inputValue(), "a".repeat(40));
  await page.close();
});

test("terminal: Custom saves the first application and says it is missing; System Terminal saves Automatic", async () => {
  await writePrefs({});
  const page = await startPage();
  await openTab(page, "Terminal");
  await page.getByRole("radio", { name: "Custom" }).check();
  await fileHolds((p) => p.terminal?.program?.External === "Ghostty", "the program Ghostty");
  await page.getByText("Ghostty not found on your system.").waitFor();
  await page.getByRole("radio", { name: "System Terminal" }).check();
  await fileHolds((p) => p.terminal.program === "Automatic", "the program Automatic");
  await page.close();
});

test("a manual proxy is saved trimmed, and the Help tab shows the file with its password masked", async () => {
  await writePrefs({});
  const page = await startPage();
  await openTab(page, "Proxy");
  await page.getByRole("radio", { name: "Manual" }).check();
  const field = page.getByLabel("Proxy address");
  await field.fill(" http://u:secret@proxy:8080 ");
  await field.press("Enter");
  await fileHolds((p) => p.proxy?.Manual === "http://u:secret@proxy:8080", "the trimmed proxy address");
  assert.equal(await field.inputValue(), " http://u:secret@proxy:8080 ");
  await page.getByRole("tab", { name: "Help" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("link", { name: prefsFile() }).waitFor();
  const content = await dialog.getByTestId("preferences-file-content").textContent();
  assert.match(content, /"Manual": "http:\/\/u:\*{8}@proxy:8080"/);
  assert.doesNotMatch(content, /secret/);
  await page.close();
});

test("Clear Cache: a window opened afterwards starts at the default zoom", async () => {
  await writePrefs({});
  const page = await startPage();
  await page.keyboard.press("Control+Equal");
  await page.waitForFunction(() => document.documentElement.style.fontSize === "17px");
  await openTab(page, "Help");
  await page.getByRole("button", { name: "Clear Cache" }).click();
  await page.getByRole("status").filter({ hasText: "Disk cache cleared successfully." }).waitFor();
  const next = await startPage();
  assert.equal(await next.evaluate(() => document.documentElement.style.fontSize), "16px");
  await page.close();
  await next.close();
});

test("screenshots of every tab in the dark theme, and General, Log Viewer and Shortcuts in the light one", async () => {
  await mkdir(SCREENSHOTS, { recursive: true });
  await writePrefs({ theme: "dark", proxy: { Manual: "http://u:secret@proxy:8080" } });
  const page = await startPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
  await openTab(page, "General");
  const tabs = await page.getByRole("tab").allTextContents();
  assert.deepEqual(tabs, ["General", "Kubeconfig", "Metrics", "Terminal", "Log Viewer", "Shortcuts", "Proxy", "Update", "Experimental", "Feedback", "Help"]);
  for (const title of tabs) {
    await page.getByRole("tab", { name: title }).click();
    await titleIs(page, title);
    await page.screenshot({ path: join(SCREENSHOTS, `settings-${title.toLowerCase().replace(" ", "-")}-dark.png`) });
  }
  await page.getByRole("tab", { name: "General" }).click();
  await page.getByRole("radio", { name: "Light" }).click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
  await page.screenshot({ path: join(SCREENSHOTS, "settings-general-light.png") });
  await page.getByRole("tab", { name: "Log Viewer" }).click();
  await page.screenshot({ path: join(SCREENSHOTS, "settings-log-viewer-light.png") });
  await page.getByRole("tab", { name: "Shortcuts" }).click();
  await page.screenshot({ path: join(SCREENSHOTS, "settings-shortcuts-light.png") });
  await page.close();
});

test("a preferences file with a byte-order mark: every window says it could not be read and where it was kept; the defaults are in use", async () => {
  const original = "\uFEFF" + JSON.stringify({ theme: "light", logViewer: { fontSize: 15 } });
  const app = await startApp({ preferences: original });
  const browser = await launchBrowser();
  try {
    const kept = (await readdir(app.configDir)).filter((n) => n.startsWith("preferences.json.unreadable-"));
    assert.equal(kept.length, 1, "the file was moved aside at start");
    const keptPath = join(app.configDir, kept[0]);
    assert.equal(await readFile(keptPath, "utf8"), original);
    const expected = `Preferences could not be read: syntax error. Defaults are in use; your file was kept as ${keptPath}.`;
    for (const n of [1, 2]) {
      const page = await browser.open(app.address);
      await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
      const notice = page.locator("[role=status][data-kind=warning]").filter({ hasText: "Preferences could not be read" });
      await notice.waitFor();
      assert.equal(await notice.getByTestId("notification-description").textContent(), expected, `window ${n}`);
      // The defaults: the theme follows the system, not the file's "light".
      assert.equal(await invoke(page, "get_preferences").then((p) => p.theme), "");
      if (n === 2) await page.screenshot({ path: join(SCREENSHOTS, "preferences-unreadable-notice.png") });
      await page.close();
    }
  } finally {
    await browser.close();
    await app.stop();
  }
});
