// Windows the UI opens, what they share, and how the frame looks.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { nextEvent, useApp } from "./harness.mjs";

const SCREENSHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");

const env = useApp({ preferences: { theme: "dark" } });

const rootFontSize = (page) => page.evaluate(() => document.documentElement.style.fontSize);

test("zoom set in one window is where a window opened from it starts", async () => {
  const first = await env.browser.open(env.app.address);
  await first.getByRole("heading", { name: "Tessaryn" }).waitFor();
  assert.equal(await rootFontSize(first), "16px");
  await first.keyboard.press("Control+Equal");
  await first.keyboard.press("Control+Equal");
  await first.waitForFunction(() => document.documentElement.style.fontSize === "18px");
  // Ctrl++ (Shift with "=") zooms in as Ctrl+= does.
  await first.keyboard.press("Control+Shift+Equal");
  await first.waitForFunction(() => document.documentElement.style.fontSize === "19px");
  await first.keyboard.press("Control+Minus");
  await first.waitForFunction(() => document.documentElement.style.fontSize === "18px");

  await first.keyboard.press("Control+Shift+N");
  const opened = await env.app.nextWindow();
  assert.match(opened.label, /^main-[A-Za-z0-9]{20}$/);
  const second = await env.browser.open(opened.url);
  await second.getByRole("heading", { name: "Tessaryn" }).waitFor();
  assert.equal(await rootFontSize(second), "18px");

  // The other window's mirror hears of the change from the window that made it.
  const heard = nextEvent(first, "tessaryn:store-change");
  await first.evaluate(() => 0); // the listener is in place once this returns
  await second.keyboard.press("Control+0");
  await second.waitForFunction(() => document.documentElement.style.fontSize === "16px");
  assert.deepEqual(await heard, { source: opened.label, path: "./cache.json", key: "app.zoom", value: "16", exists: true });
  await first.close();
  await second.close();
});

test("the frame in the dark theme, with the type faces from the application's own files", async () => {
  const page = await env.browser.context.newPage();
  const elsewhere = [];
  page.on("request", (r) => {
    const url = new URL(r.url());
    if (url.hostname !== "127.0.0.1" && url.protocol !== "data:") elsewhere.push(r.url());
  });
  // The system asks for light: only the preference makes the frame dark.
  await page.emulateMedia({ colorScheme: "light" });
  await page.goto(`${env.app.origin}/explore/prod?path=/design#key=${env.app.key}`);
  await page.getByTestId("design").waitFor();
  await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
  await page.evaluate(() => document.fonts.ready);
  const faces = await page.evaluate(() =>
    [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replaceAll('"', "")),
  );
  assert.ok(faces.includes("Inter"), `loaded faces: ${faces}`);
  assert.ok(faces.includes("JetBrains Mono"), `loaded faces: ${faces}`);
  const family = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
  assert.match(family, /^"?Inter"?,/);

  await mkdir(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOTS, "frame-dark.png") });
  assert.deepEqual(elsewhere, []);
  await page.close();
});
