// The terminal dock in browser tests: its tabs and active pane, what the pane
// shows, and opening and closing sessions; the rows and menus that start shells.
import assert from "node:assert/strict";

import { calls } from "./harness.mjs";

export const IN_APP = { theme: "dark", terminal: { program: "InApp", linux: { image: "" } } };
export const dock = (page) => page.getByTestId("terminal-dock");
export const terminalTabs = (page) => dock(page).getByRole("tab");
export const activePane = (page) => dock(page).locator("[data-session]:not([hidden]) [data-terminal-pane]");
export const screenText = (page) => activePane(page).locator(".xterm-rows").innerText();

// Waits until the active pane's screen matches `pattern`; the last screen on failure.
export async function screenShows(page, pattern, what = String(pattern)) {
  let text = "";
  for (let tries = 0; tries < 200; tries++) {
    text = await screenText(page).catch(() => "");
    if (pattern.test(text)) return text;
    await page.waitForTimeout(50);
  }
  if (process.env.DEBUG_WRITES) console.log(JSON.stringify((await calls(page, "pty_write")).map((c) => [c.args.data, c.answer?.kind])));
  assert.fail(`the terminal never showed ${what}; it shows:\n${text}`);
}

// Enter waits for the line's echo: the emulator may hand on a typed character
// after a key pressed later.
export async function typeLine(page, line) {
  await page.keyboard.type(line);
  await screenShows(page, new RegExp(`${line.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\s*$`), `the typed '${line}'`);
  await page.keyboard.press("Enter");
}

export async function openTerminal(page) {
  const before = await terminalTabs(page).count();
  await dock(page).getByTitle(before === 0 ? "Open terminal" : "New Terminal").click();
  await page.waitForFunction((n) => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === n + 1, before, { timeout: 10_000 });
  await activePane(page).locator(".xterm-rows").waitFor();
  await activePane(page).click();
}

export async function closeAll(page) {
  for (let n = await terminalTabs(page).count(); n > 0; n--) {
    await terminalTabs(page).first().hover();
    await terminalTabs(page).first().getByLabel("Close terminal").click();
    await page.waitForFunction((n) => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === n - 1, n);
  }
}

export const running = (name) => ({ name, ready: true, restartCount: 0, image: "x", imageID: "", state: { running: {} } });
export const rowNamed = (page, name) =>
  page
    .locator("[data-tab]:not([hidden]) [data-testid=resource-table] [role=row]", {
      has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
    })
    .first();
export const menuItem = (page, label) => page.getByTestId("context-menu").getByRole("menuitem", { name: label, exact: true });
