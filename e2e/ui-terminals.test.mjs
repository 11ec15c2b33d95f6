// The terminal dock in the browser: real shells through the native sessions,
// keys kept from the page, the dock's size, tabs and cluster terminals.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { test } from "node:test";

import { activePane, closeAll, dock, IN_APP, menuItem, openTerminal, rowNamed, running, screenShows, terminalTabs, typeLine } from "./dock.mjs";
import { calls, invoke, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const env = useApp({ cluster: true, preferences: IN_APP, env: { TESSARYN_LOG: "debug", SHELL: "/bin/bash", HISTFILE: "/dev/null" } });

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");
await mkdir(SCREENSHOTS, { recursive: true });
const PROMPT_AFTER_INTERRUPT = /\^C\s*\n[^\n]*[#$]\s*$/;

test("a shell runs in a pane, keeps its keys from the page and copies and pastes with Ctrl+Shift", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await dock(page).getByText("No terminals open.").waitFor();
  await openTerminal(page);
  await typeLine(page, "echo $((6*7))");
  await screenShows(page, /^42$/m, "42");

  // A signal key flushes the terminal's input: each key waits for the shell.
  await typeLine(page, "echo sleeping; sleep 30");
  await screenShows(page, /^sleeping$/m, "sleep running");
  await page.keyboard.press("Control+C");
  await screenShows(page, PROMPT_AFTER_INTERRUPT, "a new prompt");
  await typeLine(page, "echo after-interrupt");
  await screenShows(page, /^after-interrupt$/m, "the prompt back after Ctrl+C");

  await page.keyboard.type("echo a b");
  await page.keyboard.press("Control+W");
  await page.keyboard.press("Enter");
  await screenShows(page, /^a $|^a$/m, "'a' once Ctrl+W erased a word");

  // No key pressed in a pane reaches the page's shortcut listeners.
  await page.evaluate(() => {
    window.__pageKeys = [];
    document.addEventListener("keydown", (e) => window.__pageKeys.push(e.key));
  });
  for (const key of ["Control+K", "Control+V", "F5", "Control+Shift+C"]) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => window.__pageKeys), []);
  await page.keyboard.press("Control+C");

  await typeLine(page, "clear; echo copy-me");
  const word = activePane(page).locator(".xterm-rows > div").filter({ hasText: /^copy-me$/ });
  await word.dblclick({ force: true, position: { x: 8, y: 4 } });
  await page.keyboard.press("Control+Shift+C");
  await page.waitForFunction(async () => (await window.__TESSARYN_IPC__.invoke("plugin:clipboard|read_text", {})) === "copy-me");
  await page.keyboard.type("echo pasted-");
  await page.keyboard.press("Control+Shift+V");
  await screenShows(page, /echo pasted-copy-me\s*$/, "the pasted text on the command line");
  await page.keyboard.press("Enter");
  await screenShows(page, /^pasted-copy-me$/m, "the pasted selection");
  assert.ok((await calls(page, "plugin:clipboard|read_text")).length >= 1);

  // A key typed in a pane scrolled back shows the end of its output again.
  await typeLine(page, "seq -f 'line %g' 1 300");
  await screenShows(page, /^line 300$/m, "the last line");
  await activePane(page).hover();
  await page.mouse.wheel(0, -3000);
  await screenShows(page, /^(?![\s\S]*line 300)[\s\S]*^line \d+$/m, "earlier lines");
  await page.keyboard.type("x");
  await screenShows(page, /^line 300\n[^\n]*x\s*$/m, "the end of the output and the typed key");
  await page.keyboard.press("Control+U");

  await closeAll(page);
  await page.close();
});


async function journalOf(method, path) {
  const journal = await env.cluster.control("GET", "/_fake/journal");
  return (journal.requests ?? journal).filter((r) => r.method === method && r.path === path);
}

test("a pod's Shell opens a tab on the chosen container; Debug starts with the chosen profile, kept per context", async () => {
  await env.cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "web-0", namespace: "default" },
      spec: {
        containers: [
          { name: "app", image: "x", stdin: true, tty: true },
          { name: "sidecar", image: "x" },
        ],
      },
      status: { phase: "Running", containerStatuses: [running("app"), running("sidecar")] },
    },
  ]);
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await rowNamed(page, "web-0").click({ button: "right" });
  await menuItem(page, "Shell").click();
  assert.equal(await page.getByTestId("context-menu").count(), 1, "the entry with a submenu keeps the menu open");
  await menuItem(page, "Shell").hover();
  await menuItem(page, "app").click();
  await terminalTabs(page).first().waitFor();
  const [shell] = await calls(page, "start_pod_shell");
  assert.deepEqual(shell.args, { context: "fake-token", namespace: "default", podName: "web-0", containerName: "app", nodeOs: "linux" });
  await activePane(page).locator(".xterm-rows").waitFor();
  await activePane(page).click();
  // The banner comes after the start command's clear: a prompt before it is wiped with what was typed.
  await screenShows(page, /Connected to container app on pod[\s\S]*[#$]\s*$/, "the pod's banner and prompt");
  await typeLine(page, "echo $((6*7))");
  await screenShows(page, /^42$/m, "42 from the pod");

  await rowNamed(page, "web-0").click({ button: "right" });
  await menuItem(page, "Debug").hover();
  await menuItem(page, "app").click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("Select a debug profile to apply to the debug pod.").waitFor();
  assert.equal(await dialog.getByRole("radio").count(), 5);
  assert.equal(await dialog.getByText("fake-token / Pod").count(), 1);
  await dialog.getByRole("radio").nth(4).check();
  await screenshotThemes(page, SCREENSHOTS, "terminals-debug-dialog");
  await dialog.getByRole("button", { name: "Start Debug" }).click();
  await dialog.waitFor({ state: "detached" });
  const [debug] = await calls(page, "start_pod_debug");
  assert.deepEqual(debug.args, { context: "fake-token", namespace: "default", podName: "web-0", containerName: "app", profile: "netadmin" });
  // The debug session opens as a tab of its own beside the shell.
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === 2);
  // kubectl in the new tab sends the ephemeral container with the profile's capability.
  let patches = [];
  for (let tries = 0; tries < 200 && !patches.some((body) => body.includes("NET_ADMIN")); tries++) {
    patches = (await journalOf("PATCH", "/api/v1/namespaces/default/pods/web-0/ephemeralcontainers")).map((r) => r.body);
    await page.waitForTimeout(50);
  }
  assert.ok(patches.some((body) => body.includes("NET_ADMIN")), `no ephemeral-container PATCH with NET_ADMIN: ${patches}`);
  await closeAll(page);
  await page.close();

  const other = await env.browser.open(at("/explore/fake-cert?path=/v1/Pod"));
  await rowNamed(other, "web-0").click({ button: "right" });
  await menuItem(other, "Debug").hover();
  await menuItem(other, "app").click();
  assert.equal(await other.getByRole("dialog").getByRole("radio", { checked: true }).getAttribute("value"), "general");
  await other.close();
});

const activeTabName = (page) => dock(page).locator('[role=tab][aria-selected="true"] span[title]').getAttribute("title");
const tabNames = (page) => dock(page).locator("[role=tab] span[title]").evaluateAll((spans) => spans.map((s) => s.title));
const dockHeightPx = (page) => dock(page).evaluate((el) => el.getBoundingClientRect().height);

test("tabs: up to eight, closing the active first activates the next, exit closes a tab; dragging the dock gives the shell more rows", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await page.setViewportSize({ width: 1200, height: 800 });
  for (let i = 0; i < 3; i++) await openTerminal(page);
  await activePane(page).click();
  await typeLine(page, "vim -c 'set number'");
  await screenShows(page, /^~\s*$/m, "vim");
  await page.screenshot({ path: join(SCREENSHOTS, "terminals-dock-dark.png") });
  await page.keyboard.type(":q!");
  await page.keyboard.press("Enter");
  const names = await tabNames(page);
  assert.equal(names.length, 3);
  await terminalTabs(page).first().click();
  await terminalTabs(page).first().hover();
  await terminalTabs(page).first().getByLabel("Close terminal").click();
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === 2);
  assert.equal(await activeTabName(page), names[1], "the new first session is active");

  while ((await terminalTabs(page).count()) < 8) await openTerminal(page);
  assert.equal(await dock(page).getByTitle("New Terminal").count(), 0, "no '+' with eight sessions");

  // Dragging the top edge up gives the shell more rows and stores the height in rem.
  const lastRows = async () => (await calls(page, "pty_resize")).at(-1)?.args.rows ?? 0;
  await activePane(page).click();
  const rowsBefore = await lastRows();
  const handle = await dock(page).getByTestId("terminal-dock-handle").boundingBox();
  await page.mouse.move(handle.x + 50, handle.y + 2);
  await page.mouse.down();
  await page.mouse.move(handle.x + 50, handle.y - 198, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(
    (before) => [...window.__wire.calls.values()].filter((c) => c.cmd === "pty_resize").some((c) => c.args.rows > before + 5),
    rowsBefore,
  );
  const rid = await invoke(page, "plugin:store|load", { path: "./cache.json" });
  const [stored] = await invoke(page, "plugin:store|get", { rid, key: "app.terminal-dock.height" });
  assert.match(stored, /^\d+(\.\d+)?rem$/);

  await activePane(page).click();
  await page.keyboard.press("Control+Shift+W");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === 7);

  await activePane(page).click();
  await typeLine(page, "exit");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=terminal-dock] [role=tab]").length === 6);
  await closeAll(page);
  await dock(page).getByText("No terminals open.").waitFor();
  assert.equal(await dockHeightPx(page), 32);
  await page.close();
});

test("a hidden pane reads nothing; what its shell printed meanwhile shows once it is shown again", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await openTerminal(page);
  const first = await dock(page).locator("[data-session]:not([hidden])").getAttribute("data-session");
  await typeLine(page, "mkfifo ~/to-the-hidden-pane && cat ~/to-the-hidden-pane");
  await openTerminal(page);
  await screenShows(page, /[#$]\s*$/, "a prompt in the second pane");
  const readsOfFirst = async () => (await calls(page, "pty_read")).filter((c) => c.args.sessionId === first).length;
  const readsWhenHidden = await readsOfFirst();
  await typeLine(page, "seq -f 'for the hidden pane %g' 1 3000 > ~/to-the-hidden-pane; echo written-$((6*7))");
  await screenShows(page, /^written-42$/m, "the lines written");
  assert.equal(await readsOfFirst(), readsWhenHidden, "the hidden pane read no output");

  await terminalTabs(page).first().click();
  await screenShows(page, /^for the hidden pane 3000\s*\n[^\n]*[#$]\s*$/m, "the last line the hidden pane got, then the prompt");
  await closeAll(page);
  await page.close();
});

test("the light theme paints the terminal light", async () => {
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  const content = await invoke(page, "get_preferences");
  await invoke(page, "update_preferences", { content: { ...content, theme: "light" } });
  await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
  await openTerminal(page);
  await page.waitForFunction(() => {
    const pane = document.querySelector("[data-testid=terminal-dock] [data-session]:not([hidden]) [data-terminal-pane]");
    return [...(pane?.querySelectorAll("*") ?? [])].some((el) => getComputedStyle(el).backgroundColor === "rgb(250, 250, 250)");
  });
  await page.screenshot({ path: join(SCREENSHOTS, "terminals-dock-light.png") });
  await invoke(page, "update_preferences", { content });
  await closeAll(page);
  await page.close();
});

// Waits until a call of `cmd` has its answer.
const answered = (page, cmd) =>
  page.waitForFunction((cmd) => [...window.__wire.calls].some(([id, c]) => c.cmd === cmd && window.__wire.answers.has(id)), cmd);

test("Attach reaches the container's main process; a Windows pod's shell says so; a node's Shell starts a node shell", async () => {
  await env.cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "echoer", namespace: "default" },
      spec: { containers: [{ name: "main", image: "x", stdin: true, tty: true, command: ["/bin/sh", "-c", 'while read l; do echo "main got $l"; done'] }] },
      status: { phase: "Running", containerStatuses: [running("main")] },
    },
    {
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "win-0", namespace: "default" },
      spec: { nodeSelector: { "kubernetes.io/os": "windows" }, containers: [{ name: "app", image: "x" }] },
      status: { phase: "Running", containerStatuses: [running("app")] },
    },
    { apiVersion: "v1", kind: "Node", metadata: { name: "node-1", labels: { "kubernetes.io/os": "linux" } }, status: {} },
  ]);
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await rowNamed(page, "echoer").click({ button: "right" });
  await menuItem(page, "Attach").click();
  await terminalTabs(page).first().waitFor();
  const [attach] = await calls(page, "start_pod_attach");
  assert.deepEqual(attach.args, { context: "fake-token", namespace: "default", podName: "echoer", containerName: "main" });
  await activePane(page).locator(".xterm-rows").waitFor();
  await activePane(page).click();
  await screenShows(page, /try pressing enter/i, "kubectl's attach notice");
  await typeLine(page, "hello");
  await screenShows(page, /^main got hello\s*$/m, "the main process's answer");
  await closeAll(page);

  await rowNamed(page, "win-0").click({ button: "right" });
  await menuItem(page, "Shell").click();
  await answered(page, "start_pod_shell");
  // The tab comes after the answer, from the session the event starts: closed
  // before it came, it would stay open into the next step.
  await terminalTabs(page).first().waitFor();
  const [windows] = await calls(page, "start_pod_shell");
  assert.equal(windows.args.nodeOs, "windows");
  await closeAll(page);

  await page.goto(at("/explore/fake-token?path=/v1/Node"));
  await rowNamed(page, "node-1").click({ button: "right" });
  await menuItem(page, "Shell").click();
  await answered(page, "start_node_shell");
  await terminalTabs(page).first().waitFor();
  const [node] = await calls(page, "start_node_shell");
  assert.deepEqual(node.args, { context: "fake-token", nodeName: "node-1" });
  await closeAll(page);
  await page.close();
});

test("with the system terminal chosen a shell opens no tab in the dock", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  const content = await invoke(page, "get_preferences");
  await invoke(page, "update_preferences", { content: { ...content, terminal: { ...content.terminal, program: "Automatic" } } });
  try {
    await dock(page).waitFor({ state: "detached" });
    await rowNamed(page, "web-0").click({ button: "right" });
    await menuItem(page, "Shell").hover();
    await menuItem(page, "app").click();
    await answered(page, "start_pod_shell");
    assert.equal(await dock(page).count(), 0, "no dock while shells open in the system terminal");
  } finally {
    await invoke(page, "update_preferences", { content });
  }
  await page.close();
});

test("'+' with two contexts selected opens a terminal whose kubeconfig holds both", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token,fake-cert?path=/v1/Pod"));
  await openTerminal(page);
  const [start] = await calls(page, "start_terminal");
  assert.deepEqual(start.args, { contexts: ["fake-token", "fake-cert"] });
  await screenShows(page, /[#$]\s*$/, "a prompt");
  await typeLine(page, "kubectl config get-contexts -o name | sort");
  await screenShows(page, /^fake-cert\s*\n\s*fake-token\s*$/m, "both contexts");
  await closeAll(page);
  await page.close();
});
