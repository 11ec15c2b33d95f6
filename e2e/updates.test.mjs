// The update commands from a page of the browser transport, against the fake
// web service: the restart question is answered from the test-control queue.
import assert from "node:assert/strict";
import { chmod, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { invoke, launchBrowser, nextEvent, startApp, startFakeService } from "./harness.mjs";

const env = {};
// The new build: a script that notes the arguments it was started with.
const marker = join(tmpdir(), `tessaryn-restarted-${process.pid}`);
const build = Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}'\n`.padEnd(1000, "#"));

before(async () => {
  env.dir = await mkdtemp(join(tmpdir(), "tessaryn-target-"));
  env.target = join(env.dir, "tessaryn");
  await writeFile(env.target, "the running build");
  await chmod(env.target, 0o755);
  env.service = await startFakeService();
  await env.service.script("/api/versions", { body: [{ version: "1.22.0" }, { version: "1.21.7" }] });
  const key = await env.service.release({
    notes: "<b>Fixes</b>",
    bytes: build,
    artefact: { pieces: [400, 400, 200], delayMs: 100 },
  });
  env.app = await startApp({ env: { ...env.service.env, ...key, TESSARYN_UPDATE_TARGET: env.target } });
  env.browser = await launchBrowser();
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.service?.stop();
  await rm(env.dir, { recursive: true, force: true });
  await rm(marker, { force: true });
});

test("a page checks, installs with progress, and No leaves the application running", async () => {
  const page = await env.browser.open(env.app.address);
  assert.deepEqual(await invoke(page, "check_for_updates"), {
    version: "1.22.0",
    date: "2026-01-15T10:00:00Z",
    versions_behind: 2,
    notes: "<b>Fixes</b>",
  });
  const feed = (await env.service.journal()).find((r) => r.target === "/api/latest");
  const identity = feed.headers.map(([n]) => n).filter((n) => n === "Device-ID" || n === "User-Agent");
  assert.deepEqual(identity, ["Device-ID", "User-Agent"]);

  await env.app.queueMessage("No");
  const progress = nextEvent(page, "update-download-progress");
  assert.equal(await invoke(page, "start_update"), null);
  assert.equal(await progress, 40);
  assert.deepEqual(await readFile(env.target), build);
  assert.equal((await stat(env.target)).mode & 0o777, 0o755);
  // The application still answers.
  assert.equal(await invoke(page, "check_for_updates").then((u) => u.version), "1.22.0");
  await page.close();
});

test("Yes from the queue restarts into the new build with the original arguments", async () => {
  const page = await env.browser.open(env.app.address);
  await writeFile(env.target, "the running build");
  await env.app.queueMessage("Yes");
  invoke(page, "start_update").catch(() => {}); // the page loses its application
  // The process runs the new build in its place, which notes its arguments and ends.
  assert.equal(await env.app.ended(), 0);
  const args = await readFile(marker, "utf8");
  assert.deepEqual(args.trim().split("\n").slice(0, 4), ["--serve", "--port", "0", "--test-controls"]);
});
