// Where the keyboard focus goes around the terminal dock: keys typed after the
// page changed reach the page, never a shell left open; Ctrl+Shift+Tab leaves a
// pane; a pane restored by a reload lays its letters out as a new one does.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";

import { activePane, closeAll, dock, IN_APP, menuItem, openTerminal, rowNamed, running, screenShows, terminalTabs } from "./dock.mjs";
import { calls, recordCalls, useApp } from "./harness.mjs";

const env = useApp({ clusters: ["east", "west"], preferences: IN_APP, env: { SHELL: "/bin/bash", HISTFILE: "/dev/null" } });

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");
await mkdir(SCREENSHOTS, { recursive: true });
const activeSession = (page) => dock(page).locator("[data-session]:not([hidden])").getAttribute("data-session");

// Where the focus is: in a terminal pane (with its session), in the shown tab's content, or elsewhere.
const focusPlace = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const pane = el?.closest("[data-terminal-pane]");
    if (pane) return `pane ${pane.getAttribute("data-terminal-pane")}`;
    if (el?.closest("[data-tab]:not([hidden])")) return "main content";
    return el === document.body ? "body" : el?.tagName ?? "none";
  });

// What was written to a session's shell, one entry per write.
async function writesTo(page, session) {
  return (await calls(page, "pty_write")).filter((c) => c.args.sessionId === session).map((c) => c.args.data);
}

const POD = {
  apiVersion: "v1",
  kind: "Pod",
  metadata: { name: "east-0", namespace: "default" },
  spec: { containers: [{ name: "app", image: "x", stdin: true, tty: true }] },
  status: { phase: "Running", containerStatuses: [running("app")] },
};
const WEST_POD = { ...POD, metadata: { name: "west-0", namespace: "default" } };
let podMade;
const makePod = () =>
  (podMade ??= Promise.all([env.clusters.east.control("POST", "/_fake/objects", [POD]), env.clusters.west.control("POST", "/_fake/objects", [WEST_POD])]));

// A shell in east's pod, focused by the click on its pane; answers its session id.
async function podShell(page) {
  await rowNamed(page, "east-0").click({ button: "right" });
  await menuItem(page, "Shell").click();
  await terminalTabs(page).first().waitFor();
  await activePane(page).locator(".xterm-rows").waitFor();
  await activePane(page).click();
  await screenShows(page, /Connected to container app on pod[\s\S]*[#$]\s*$/, "the pod's banner and prompt");
  return activeSession(page);
}

test("keys typed after switching context, after the palette closes and after Ctrl+Shift+Tab reach the page, not the shell left open", async () => {
  await makePod();
  await recordCalls(env.browser);
  // Connected from the picker, as a user does: the picker shown again later does not reconnect.
  const page = await env.browser.open(at("/?skipAutoReconnect=true"));
  await page.locator('[data-entry="east-token"]').dblclick();
  await page.waitForURL((u) => u.pathname === "/explore/east-token");
  await page.locator(`[data-nav-item="Pods"]`).first().click();
  const shell = await podShell(page);
  assert.equal(await focusPlace(page), `pane ${shell}`, "a click on the pane gives it the keys");

  // Switch to west: the explorer of west shows with east's shell still in its dock.
  await page.getByTestId("context-title").click();
  await page.locator('[data-entry="west-token"]').click();
  await page.getByRole("button", { name: "Connect" }).click();
  await page.waitForURL((u) => u.pathname === "/explore/west-token");
  await activePane(page).locator(".xterm-helper-textarea").waitFor({ state: "attached" });
  assert.equal(await activeSession(page), shell);
  await page.waitForFunction(() => document.activeElement?.closest("[data-tab]:not([hidden])"));
  const before = (await writesTo(page, shell)).length;
  await page.keyboard.type("echo typed-after-connect");
  await page.keyboard.press("Enter");
  assert.equal(await focusPlace(page), "main content");
  assert.deepEqual((await writesTo(page, shell)).slice(before), [], "nothing typed after the switch reached east's shell");

  // The palette opens from the list; what is typed in it and after it closes stays out of the shell.
  await page.keyboard.press("Control+K");
  await page.getByTestId("command-palette").waitFor();
  await page.keyboard.type("pods");
  await page.keyboard.press("Enter");
  await page.getByTestId("command-palette").waitFor({ state: "detached" });
  await rowNamed(page, "west-0").waitFor();
  await page.waitForFunction(() => document.activeElement?.matches("[data-tab]:not([hidden]) [data-main-list]"));
  await page.keyboard.type("echo typed-after-palette");
  await page.keyboard.press("Enter");
  assert.equal(await focusPlace(page), "main content");
  await page.keyboard.press("Control+K");
  await page.keyboard.press("Escape");
  await page.getByTestId("command-palette").waitFor({ state: "detached" });
  assert.equal(await focusPlace(page), "main content", "the palette closed with Escape gives the focus to the page");
  assert.deepEqual((await writesTo(page, shell)).slice(before), [], "nothing typed in or after the palette reached east's shell");

  // Picking the session's tab gives its pane the keys; Ctrl+Shift+Tab gives them back to the page.
  await terminalTabs(page).first().click();
  assert.equal(await focusPlace(page), `pane ${shell}`);
  await page.keyboard.type("echo picked");
  await screenShows(page, /echo picked\s*$/, "the line typed after picking the tab");
  await page.keyboard.press("Control+U");
  const picked = (await writesTo(page, shell)).length;
  await page.keyboard.press("Control+Shift+Tab");
  assert.equal(await focusPlace(page), "main content");
  await page.keyboard.type("echo left");
  assert.deepEqual((await writesTo(page, shell)).slice(picked), [], "neither Ctrl+Shift+Tab nor the keys after it reached the shell");
  await closeAll(page);
  await page.close();
});

test("Tab from the list may enter a pane; Ctrl+Shift+Tab leaves it for the list", async () => {
  await makePod();
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/east-token?path=/v1/Pod"));
  await rowNamed(page, "east-0").waitFor();
  await openTerminal(page);
  const session = await activeSession(page);
  await screenShows(page, /[#$]\s*$/, "a prompt");
  await rowNamed(page, "east-0").click();
  let place = await focusPlace(page);
  for (let presses = 0; presses < 40 && place !== `pane ${session}`; presses++) {
    await page.keyboard.press("Tab");
    place = await focusPlace(page);
  }
  assert.equal(place, `pane ${session}`, "Tab from the list reaches the pane");
  const entered = (await writesTo(page, session)).length;
  await page.keyboard.press("Control+Shift+Tab");
  assert.equal(await focusPlace(page), "main content");
  assert.deepEqual((await writesTo(page, session)).slice(entered), []);
  await closeAll(page);
  await page.close();
});

// The advance of one letter in a pane's rows, in CSS pixels, from a row showing `text`.
const cellWidth = (page, text) =>
  activePane(page).evaluate((pane, text) => {
    const row = [...pane.querySelectorAll(".xterm-rows > div")].find((r) => r.textContent.trimEnd() === text);
    if (!row) return undefined;
    const range = document.createRange();
    range.selectNodeContents(row);
    return range.getBoundingClientRect().width / text.length;
  }, text);

// The advance of one letter of the pane's font, once it is loaded.
const fontAdvance = (page, text) =>
  activePane(page).evaluate(async (pane, text) => {
    const { fontSize, fontFamily } = getComputedStyle(pane.querySelector(".xterm-rows"));
    await document.fonts.load(`${fontSize} ${fontFamily}`);
    const probe = Object.assign(document.createElement("span"), { textContent: text });
    Object.assign(probe.style, { font: `${fontSize} ${fontFamily}`, whiteSpace: "pre", position: "absolute" });
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width / text.length;
    probe.remove();
    return width;
  }, text);

const PROBE = "abcdefghij-probe";

// Types the probe into the active pane and answers the advance of its letters there.
async function probeWidth(page) {
  await activePane(page).click();
  await page.keyboard.type(`clear; echo ${PROBE}`);
  await page.keyboard.press("Enter");
  await screenShows(page, new RegExp(`^${PROBE}$`, "m"), "the probe line");
  return cellWidth(page, PROBE);
}

test("a pane restored by a reload lays its letters out in its font's cells, as a new pane does", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/west-token?path=/v1/Pod"));
  await openTerminal(page);
  await screenShows(page, /[#$]\s*$/, "a prompt");

  await page.reload();
  await activePane(page).locator(".xterm-rows").waitFor();
  const restored = await probeWidth(page);
  await page.screenshot({ path: join(SCREENSHOTS, "terminals-restored-dark.png") });
  const advance = await fontAdvance(page, PROBE);
  await openTerminal(page);
  await screenShows(page, /[#$]\s*$/, "a prompt");
  const fresh = await probeWidth(page);
  // The emulator rounds its cell to device pixels.
  assert.ok(Math.abs(restored - advance) < 0.1, `restored pane's cell ${restored}px, the font's letters ${advance}px`);
  assert.ok(Math.abs(restored - fresh) < 0.01, `restored pane's cell ${restored}px, a new pane's ${fresh}px`);
  await closeAll(page);
  await page.close();
});
