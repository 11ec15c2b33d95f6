// The permission table through the real bridge of pages in chromium.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { request } from "node:http";
import { join } from "node:path";
import { test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const env = useApp();

test("a main-* window may use the clipboard; a look-alike label may call no facility", async () => {
  const { app, browser } = env;
  const granted = await browser.open(await app.windowUrl("main-x"));
  assert.equal(await invoke(granted, "plugin:clipboard|write_text", { text: "copied" }), null);
  assert.equal(await invoke(granted, "plugin:clipboard|read_text"), "copied");

  const other = await browser.open(await app.windowUrl("mainx"));
  for (const [cmd, args] of [
    ["plugin:clipboard|write_text", { text: "x" }],
    ["plugin:clipboard|read_text", {}],
    ["plugin:os|arch", {}],
    ["plugin:event|emit", { event: "x" }],
  ]) {
    await assert.rejects(invoke(other, cmd, args), (e) => e.value === `${cmd} not allowed`);
  }
  // Own commands pass from any window.
  for (const page of [granted, other]) assert.equal(typeof (await invoke(page, "get_preferences")), "object");
  await granted.close();
  await other.close();
});

test("images, file: URLs and writes outside a save dialog's answer are refused", async () => {
  const { app, browser } = env;
  const page = await browser.open(app.address);
  await assert.rejects(invoke(page, "plugin:clipboard|read_image"), (e) => e.value === "plugin:clipboard|read_image not allowed");
  await assert.rejects(invoke(page, "plugin:image|from_path", { path: "/etc/hostname" }), (e) =>
    /plugin:image\|from_path/.test(e.value),
  );
  await assert.rejects(invoke(page, "plugin:opener|open_url", { url: "file:///etc/passwd" }), (e) =>
    /Not allowed to open url file:\/\/\/etc\/passwd/.test(e.value),
  );

  const target = join(app.home, "saved.yaml");
  await app.queueDialog([target]);
  assert.equal(await invoke(page, "plugin:dialog|save", { options: {} }), target);
  await assert.rejects(invoke(page, "plugin:fs|write_text_file", { path: join(app.home, "other.yaml"), data: "x" }), (e) =>
    /forbidden path/.test(e.value),
  );
  assert.equal(await invoke(page, "plugin:fs|write_text_file", { path: target, data: "kind: Pod\n" }), null);
  assert.equal(await readFile(target, "utf8"), "kind: Pod\n");
  // One use per answer of the dialog.
  await assert.rejects(invoke(page, "plugin:fs|write_text_file", { path: target, data: "again" }), /forbidden path/);
  // Without a queued answer a dialog says it cannot be shown.
  await assert.rejects(invoke(page, "plugin:dialog|open", { options: {} }), (e) => /without a display/.test(e.value));
  await page.close();
});

function handshake(app, { key, origin }) {
  const url = new URL(app.origin);
  return new Promise((resolve, reject) => {
    const req = request({
      host: url.hostname,
      port: url.port,
      path: `/__tessaryn/ipc${key ? `?key=${key}` : ""}`,
      headers: {
        Connection: "Upgrade",
        Upgrade: "websocket",
        "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
        ...(origin ? { Origin: origin } : {}),
      },
    });
    req.on("upgrade", (res, socket) => {
      socket.destroy();
      resolve(res.statusCode);
    });
    req.on("response", (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on("error", reject);
    req.end();
  });
}

test("a socket without the key or from a foreign origin is refused", async () => {
  const { app, browser } = env;
  assert.equal(await handshake(app, { origin: app.origin }), 403);
  assert.equal(await handshake(app, { key: "0".repeat(32), origin: app.origin }), 403);
  assert.equal(await handshake(app, { key: app.key, origin: "http://evil.example" }), 403);
  assert.equal(await handshake(app, { key: app.key, origin: app.origin.replace("127.0.0.1", "localhost") }), 403);
  assert.equal(await handshake(app, { key: app.key, origin: app.origin }), 101);

  // In the browser: the same page under another origin has no way to the application.
  const page = await browser.context.newPage();
  await page.goto(`${app.origin.replace("127.0.0.1", "localhost")}/#key=${app.key}`);
  const answer = await page.evaluate(() =>
    window.__TESSARYN_IPC__.invoke("get_preferences", {}).then(
      () => "resolved",
      (e) => String(e),
    ),
  );
  assert.equal(answer, `the application answers pages opened at ${app.origin}/ only`);
  await page.close();
});
