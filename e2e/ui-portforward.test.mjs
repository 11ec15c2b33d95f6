// Port forwards from the browser: the dialog's proposal and availability, a
// forward that carries traffic, the sidebar box in every window, disconnecting.
import assert from "node:assert/strict";
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer, get } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { calls, freePort, invoke, recordCalls, screenshotThemes, useApp } from "./harness.mjs";

const SCREENSHOTS = join(import.meta.dirname, "..", "build", "screenshots");
await mkdir(SCREENSHOTS, { recursive: true });
const stubs = await mkdtemp(join(tmpdir(), "tessaryn-opener-"));
const opened = join(stubs, "opened.txt");
await writeFile(join(stubs, "xdg-open"), `#!/bin/sh\necho "$1" >> ${opened}\n`);
await chmod(join(stubs, "xdg-open"), 0o755);

const env = useApp({
  cluster: true,
  preferences: { theme: "dark" },
  env: { TESSARYN_LOG: "debug" },
  homeFiles: { ".profile": `export PATH="${stubs}:$PATH"\n` },
});

let server;
let port;
before(async () => {
  server = createServer((_, res) => res.end("hello through the forward"));
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
});
after(async () => {
  server?.close();
  await rm(stubs, { recursive: true, force: true });
});

const at = (path) => `${env.app.origin}${path}#key=${env.app.key}`;
const rowNamed = (page, name) =>
  page
    .locator("[data-tab]:not([hidden]) [data-testid=resource-table] [role=row]", {
      has: page.locator("[role=cell][data-column=name]", { hasText: new RegExp(`^${name}$`) }),
    })
    .first();
const localPortField = (page) => page.getByRole("dialog").getByLabel("Local Port");
const box = (page) => page.getByTestId("port-forward-box");

function fetchText(url) {
  return new Promise((resolve, reject) => {
    const req = get(url, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve(body));
    });
    req.setTimeout(5000, () => req.destroy(new Error(`no answer from ${url}`)));
    req.on("error", reject);
  });
}

// Random ports lie in the host's ephemeral range, so one may be held by a
// connection of another test running beside this one: the dialog then says so
// and another shuffle is what a user would do.
async function randomFreePort(page) {
  for (let tries = 0; tries < 10; tries++) {
    await page.getByRole("button", { name: "Random port" }).click();
    const local = Number(await localPortField(page).inputValue());
    // The dialog's own check of the port answers before the port is used.
    const verdict = await page.waitForFunction((p) => {
      for (const [id, c] of window.__wire.calls) {
        const answer = c.cmd === "is_port_available" && c.args?.port === p && window.__wire.answers.get(id);
        if (answer) return answer.kind === "resolve" && answer.value === true ? "free" : "taken";
      }
      return false;
    }, local);
    if ((await verdict.jsonValue()) === "free") return local;
  }
  throw new Error("no free random port in 10 shuffles");
}

async function openDialog(page) {
  await rowNamed(page, "web-1").click({ button: "right" });
  await page.getByTestId("context-menu").getByRole("menuitem", { name: "Port Forward" }).click();
  await localPortField(page).waitFor();
}

test("a forward proposed from the pod's port, started, opened, shown in every window and disconnected", async () => {
  await env.cluster.control("POST", "/_fake/objects", [
    {
      apiVersion: "v1",
      kind: "Pod",
      metadata: { name: "web-1", namespace: "default" },
      spec: { containers: [{ name: "app", image: "x", ports: [{ containerPort: port }] }] },
      status: { phase: "Running", containerStatuses: [{ name: "app", ready: true, restartCount: 0, image: "x", imageID: "", state: { running: {} } }] },
    },
  ]);
  await recordCalls(env.browser);
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await openDialog(page);
  assert.equal(await localPortField(page).inputValue(), String(port));
  await page.getByText(`Port ${port} is not available.`).waitFor();
  await screenshotThemes(page, SCREENSHOTS, "portforward-dialog");
  assert.equal(await page.getByRole("button", { name: "Start Port Forward" }).isDisabled(), true);

  const local = await randomFreePort(page);
  assert.ok(local >= 59000 && local <= 59999, `random port ${local}`);
  const start = page.getByRole("button", { name: "Start Port Forward" });
  await start.click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  const [started] = await calls(page, "start_portforward");
  assert.equal(started.args.targetPort, String(port));
  assert.equal(started.args.localPort, local);

  let text = "";
  for (let tries = 0; tries < 100 && !text.includes(`${local}`); tries++) {
    text = await readFile(opened, "utf8").catch(() => "");
    if (!text) await page.waitForTimeout(50);
  }
  assert.equal(text.trim(), `http://localhost:${local}/`);
  assert.equal(await fetchText(`http://127.0.0.1:${local}/`), "hello through the forward");

  const second = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await box(second).getByText(`:${local}`).waitFor();
  await box(page).getByText(`:${local}`).waitFor();

  await box(page).getByRole("button", { name: "Manage Ports" }).click();
  const manage = page.getByRole("dialog");
  await manage.getByText("Manage Port Forwards").waitFor();
  await screenshotThemes(page, SCREENSHOTS, "portforward-manage");
  await manage.getByRole("button", { name: "Disconnect" }).click();
  await box(page).waitFor({ state: "detached" });
  await box(second).waitFor({ state: "detached" });
  await assert.rejects(fetchText(`http://127.0.0.1:${local}/`));
  await page.keyboard.press("Escape");

  await openDialog(page);
  assert.equal(await localPortField(page).inputValue(), String(local), "the port used last is proposed again");
  await page.keyboard.press("Escape");
  await second.close();
  await page.close();
});

test("five forwards show three and '+2 other ports'; a state reset in another window empties the box", async () => {
  const page = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  for (let i = 0; i < 5; i++) {
    await invoke(page, "start_portforward", {
      id: `forward${i}`,
      context: "fake-token",
      kind: "Pod",
      namespace: "default",
      resourceName: "web-1",
      labelSelector: "",
      targetPort: String(port),
      localPort: await freePort(),
    });
  }
  await box(page).getByText("+2 other ports").waitFor();
  await screenshotThemes(page, SCREENSHOTS, "portforward-box");
  assert.equal(await box(page).getByRole("link").count(), 3);
  const second = await env.browser.open(at("/explore/fake-token?path=/v1/Pod"));
  await box(second).waitFor();
  await invoke(second, "reset_state");
  await box(page).waitFor({ state: "detached" });
  await second.close();
  await page.close();
});
