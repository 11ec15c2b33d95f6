// The window facility as the browser transport answers it.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, label, useApp } from "./harness.mjs";

const env = useApp();

test("sizes, scale and title are the page's", async () => {
  const { app, browser } = env;
  const page = await browser.open(app.address);
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction(() => window.innerWidth === 1000);
  const size = await page.evaluate(async () => {
    // The page reports a resize on its own; wait until the native side has it.
    for (;;) {
      const s = await window.__TESSARYN_IPC__.invoke("plugin:window|inner_size", {});
      if (s.width === 1000) return s;
      await new Promise((r) => setTimeout(r, 20));
    }
  });
  assert.deepEqual(size, { width: 1000, height: 700 });
  assert.deepEqual(await invoke(page, "plugin:window|outer_size"), { width: 1000, height: 700 });
  assert.deepEqual(await invoke(page, "plugin:window|outer_position"), { x: 0, y: 0 });
  assert.equal(await invoke(page, "plugin:window|scale_factor"), await page.evaluate(() => window.devicePixelRatio));

  assert.equal(await invoke(page, "plugin:window|set_title", { value: "Pods · prod" }), null);
  await page.waitForFunction(() => document.title === "Pods · prod");
  assert.equal(await invoke(page, "plugin:window|title"), "Pods · prod");
  await assert.rejects(invoke(page, "plugin:window|maximize"), (e) => e.value === "a browser tab is not maximized, minimized or moved by the application");
  await assert.rejects(invoke(page, "plugin:window|title", { label: "main-nothere" }), (e) => /not found/.test(e.value));
  await page.close();
});

test("a new webview window is announced, opens with its label, and closes", async () => {
  const { app, browser } = env;
  const opener = await browser.open(app.address);
  // A screen that sets no title of its own: the explorer would set its tab's.
  const options = { label: "main-e2e000000001", url: "/elsewhere", title: "Second", width: 900, height: 600 };
  assert.equal(await invoke(opener, "plugin:webview|create_webview_window", { options }), null);
  const announced = await app.nextWindow();
  assert.equal(announced.label, options.label);
  assert.equal(announced.url, `${app.origin}/elsewhere#key=${app.key}&label=${options.label}`);

  for (const bad of [
    { label: options.label },
    { label: "second" },
    { label: "main-e2e000000002", url: "//evil.example/x" },
    { label: "main-e2e000000002", url: "https://evil.example/" },
    { label: "main-e2e000000002", url: "/a\\b" },
  ]) {
    await assert.rejects(invoke(opener, "plugin:webview|create_webview_window", { options: bad }), undefined, JSON.stringify(bad));
  }

  const second = await browser.open(announced.url);
  assert.equal(await label(second), options.label);
  assert.equal(new URL(second.url()).pathname, "/elsewhere");
  assert.equal(await invoke(second, "plugin:window|title"), "Second");

  assert.equal(await invoke(opener, "plugin:window|close", { label: options.label }), null);
  // A tab the browser will not let a script close shows that its window is gone.
  await second.waitForFunction(() => document.documentElement.textContent === "this window was closed");
  assert.equal(await second.evaluate(() => window.__TESSARYN_IPC__.invoke("get_preferences", {}).catch(String)),
               "this window was closed");
  await assert.rejects(invoke(opener, "plugin:window|title", { label: options.label }), (e) => /not found/.test(e.value));
  await opener.close();
});
