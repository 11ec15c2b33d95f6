// The browser transport end to end: the UI in headless chromium, its IPC
// through the page's own bridge, and the refusals of the transport.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { invoke, label, nextEvent, useApp } from "./harness.mjs";

const env = useApp();
const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
await mkdir(SHOTS, { recursive: true });

test("the UI loads under its policy, and the key leaves the address bar", async () => {
  const { app, browser } = env;
  const page = await browser.context.newPage();
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error" && /Content Security Policy|Refused to/.test(m.text())) problems.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(app.address);
  await page.waitForFunction(() => window.__TESSARYN_IPC__?.label === "main");
  await page.waitForFunction(() => document.querySelector("#root")?.childElementCount > 0);
  assert.equal(new URL(page.url()).hash, "");
  assert.deepEqual(problems, []);
  // A reload keeps the tab's window.
  await page.reload();
  await page.waitForFunction(() => window.__TESSARYN_IPC__?.label === "main");
  assert.equal(typeof (await invoke(page, "get_preferences")), "object");
  await page.close();
});

test("the address without its key says to open the printed one, and starts nothing", async () => {
  const { app, browser } = env;
  const page = await browser.context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
  const sockets = [];
  page.on("websocket", (s) => sockets.push(s.url()));
  await page.goto(`${app.origin}/`);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  const text = await page.locator("body").innerText();
  assert.match(text, /Open the address Tessaryn printed after .serving. when it started, with its #key=/);
  assert.match(text, new RegExp(`${app.origin}/#key=…`));
  assert.equal(await page.locator("#root").count(), 0);
  assert.equal(await page.evaluate(() => "__TESSARYN_IPC__" in window), false);
  await page.screenshot({ path: join(SHOTS, "served-page-without-key.png") });
  assert.deepEqual([problems, sockets], [[], []]);
  await page.close();
});

test("an own command resolves and an emitted event arrives", async () => {
  const { app, browser } = env;
  const page = await browser.open(app.address);
  const prefs = await invoke(page, "get_preferences");
  assert.equal(typeof prefs, "object");
  await assert.rejects(invoke(page, "no_such_command"), /no_such_command/);
  const event = nextEvent(page, "e2e:ping");
  await invoke(page, "plugin:event|emit", { event: "e2e:ping", payload: { n: 1 } });
  assert.deepEqual(await event, { n: 1 });
  assert.match(await label(page), /^main(-[A-Za-z0-9]{12})?$/);
  await page.close();
});

test("a menu shortcut the page leaves alone arrives as the menu event", async () => {
  const { app, browser } = env;
  const page = await browser.open(app.address);
  await page.evaluate(() =>
    window.addEventListener("keydown", (e) => {
      if (e.ctrlKey && e.key === ",") e.preventDefault();
    }, true),
  );
  const event = nextEvent(page, "tessaryn:menu");
  // The first is the page's own; only the second reaches the menu.
  await page.keyboard.press("Control+Comma");
  await page.keyboard.press("Control+Shift+N");
  assert.equal(await event, "new_window");
  await page.close();
});

test("a long terminal answer arrives whole, in characters of every length, as text or as its bytes", async () => {
  const { app, browser } = env;
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-transport-"));
  try {
    // Ten bytes a unit, of characters one to four bytes long, after a byte
    // order mark that is text like any other.
    const text = `\u{FEFF}${`${"x€ü𝄞".repeat(100)}\n`.repeat(400)}`;
    await writeFile(join(dir, "text"), text);
    const shell = join(dir, "print");
    await writeFile(shell, `#!/bin/sh\nstty -onlcr\ncat '${join(dir, "text")}'\nexec sleep 60\n`, { mode: 0o700 });
    const page = await browser.open(app.address);
    for (const bytes of [false, true]) {
      await invoke(page, "create_session", { id: "long-answer", shell });
      const got = await page.evaluate(async ({ length, bytes }) => {
        const answers = [];
        const until = performance.now() + 10_000;
        for (let taken = 0; taken < length && performance.now() < until; taken += answers.at(-1).length)
          answers.push(await window.__TESSARYN_IPC__.invoke("pty_read", { sessionId: "long-answer" }, { bytes }));
        const kinds = [...new Set(answers.filter((a) => a.length).map((a) => (a instanceof Uint8Array ? "bytes" : typeof a)))];
        const all = bytes ? new Uint8Array(answers.reduce((n, a) => n + a.length, 0)) : undefined;
        if (all) answers.reduce((at, a) => (all.set(a, at), at + a.length), 0);
        return { text: all ? new TextDecoder("utf-8", { ignoreBOM: true }).decode(all) : answers.join(""), kinds };
      }, { length: bytes ? Buffer.byteLength(text) : text.length, bytes });
      await invoke(page, "close_session", { sessionId: "long-answer" });
      assert.deepEqual(got.kinds, [bytes ? "bytes" : "string"]);
      assert.ok(got.text === text, `the text whole (${got.text.length} of ${text.length} code units)`);
    }
    await page.close();
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
