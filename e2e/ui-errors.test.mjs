// Unhandled failures in a window: what the user sees and what is reported.
import assert from "node:assert/strict";
import { test } from "node:test";

import { useApp } from "./harness.mjs";

const env = useApp();

// Records the page's calls and their answers as they cross its socket.
function recordWire() {
  const Native = window.WebSocket;
  const wire = { calls: new Map(), answers: new Map() };
  window.__wire = wire;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (e) => {
        let batch;
        try {
          batch = JSON.parse(e.data);
        } catch {
          return;
        }
        if (!Array.isArray(batch)) return;
        for (const m of batch) if (m.kind === "resolve" || m.kind === "reject") wire.answers.set(m.call, m);
      });
    }
    send(text) {
      try {
        const m = JSON.parse(text);
        if (m.cmd) wire.calls.set(m.id, m.cmd);
      } catch {}
      super.send(text);
    }
  };
}

async function calls(page, cmd) {
  return page.evaluate((cmd) => {
    const out = [];
    for (const [id, c] of window.__wire.calls) if (c === cmd) out.push({ id, answer: window.__wire.answers.get(id) ?? null });
    return out;
  }, cmd);
}

let recording = false;

async function startPage() {
  if (!recording) await env.browser.context.addInitScript(recordWire);
  recording = true;
  const page = await env.browser.open(env.app.address);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  return page;
}

test("a missing kubectl shows its title and install link and is not reported", async () => {
  const page = await startPage();
  await page.evaluate(() => {
    Promise.reject({ code: 9000, message: "kubectl was not found in the PATH", log: false });
  });
  const card = page.getByRole("status").filter({ hasText: "9000: kubectl not found" });
  await card.waitFor();
  assert.match(await card.textContent(), /kubectl was not found in the PATH/);
  const link = card.getByRole("link", { name: "How to install kubectl" });
  assert.match(await link.getAttribute("href"), /^https:\/\/.+kubectl/);
  assert.deepEqual(await calls(page, "track_error"), []);
  await page.close();
});

test("an unexpected failure is reported 10 times of 12, and the refused reports are not reported again", async () => {
  const page = await startPage();
  await page.evaluate(() => {
    for (let i = 0; i < 12; i++) Promise.reject({ code: 500, message: "the cluster exploded", log: true });
  });
  await page.waitForFunction(() => {
    const sent = [...window.__wire.calls].filter(([, c]) => c === "track_error");
    return sent.length === 10 && sent.every(([id]) => window.__wire.answers.has(id));
  });
  const reports = await calls(page, "track_error");
  for (const r of reports) {
    assert.equal(r.answer.kind, "reject");
    assert.match(JSON.stringify(r.answer.value), /Command track_error not found/);
  }
  // A refusal handled as a new failure would have sent a report of its own by now.
  await page.evaluate(() => window.__TESSARYN_IPC__.invoke("plugin:app|version", {}));
  assert.equal((await calls(page, "track_error")).length, 10);
  assert.ok((await page.getByRole("status").filter({ hasText: "500: Internal Server Error" }).count()) > 0);
  await page.close();
});
