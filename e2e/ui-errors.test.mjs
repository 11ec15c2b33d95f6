// Unhandled failures in a window: what the user sees and what is reported.
import assert from "node:assert/strict";
import { test } from "node:test";

import { calls, recordCalls, useApp } from "./harness.mjs";

const env = useApp();

async function startPage() {
  await recordCalls(env.browser);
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
    const sent = [...window.__wire.calls].filter(([, c]) => c.cmd === "track_error");
    return sent.length === 10 && sent.every(([id]) => window.__wire.answers.has(id));
  });
  const reports = await calls(page, "track_error");
  for (const r of reports) {
    // The harness points reports at a closed port, so each is refused.
    assert.equal(r.answer.kind, "reject");
  }
  // A refusal handled as a new failure would have sent a report of its own by now.
  await page.evaluate(() => window.__TESSARYN_IPC__.invoke("plugin:app|version", {}));
  assert.equal((await calls(page, "track_error")).length, 10);
  assert.ok((await page.getByRole("status").filter({ hasText: "500: Internal Server Error" }).count()) > 0);
  await page.close();
});

// While the page's flag is set, every list_contexts leaves (through the
// worker that holds the page's socket) under a name no command has, so the
// dispatcher itself refuses it.
function refuseContextsWhileFlagged() {
  const Native = window.Worker;
  window.Worker = class extends Native {
    postMessage(text, ...rest) {
      if (sessionStorage.getItem("refuse-contexts") === "1") {
        try {
          const m = JSON.parse(text);
          if (m.cmd === "list_contexts") text = JSON.stringify({ ...m, cmd: "list_contexts_refused" });
        } catch {}
      }
      super.postMessage(text, ...rest);
    }
  };
}

test("a failing context list at start shows the error view, reports it, and Reload and Start Again recover", async () => {
  await recordCalls(env.browser);
  const page = await env.browser.context.newPage();
  await page.addInitScript(refuseContextsWhileFlagged);
  const start = new URL(env.app.address);
  await page.goto(`${start.origin}/explore/fake-token${start.hash}`);
  await page.evaluate(() => sessionStorage.setItem("refuse-contexts", "1"));
  await page.reload();
  const view = page.getByTestId("error-view");
  await view.getByRole("heading", { name: "Oops, this is unexpected..." }).waitFor();
  assert.match(await view.locator("pre").textContent(), /list_contexts_refused/);
  await page.waitForFunction(() => [...window.__wire.calls.values()].some((c) => c.cmd === "track_error" && c.args?.category === "error_view"));
  const [report] = (await calls(page, "track_error")).filter((c) => c.args.category === "error_view");
  assert.match(report.args.message, /list_contexts_refused/);

  // Reload asks again: still refused, the view comes back; once the list answers, the page shows.
  await Promise.all([page.waitForEvent("load"), view.getByRole("link", { name: "Reload" }).click()]);
  await view.getByRole("heading", { name: "Oops, this is unexpected..." }).waitFor();
  await page.evaluate(() => sessionStorage.setItem("refuse-contexts", "0"));
  await Promise.all([page.waitForEvent("load"), view.getByRole("link", { name: "Reload" }).click()]);
  await page.getByTestId("namespace-selector").first().waitFor();
  assert.equal(await page.getByTestId("error-view").count(), 0);

  // Start Again leaves the failed page for the start screen.
  await page.evaluate(() => sessionStorage.setItem("refuse-contexts", "1"));
  await page.reload();
  await view.waitFor();
  await page.evaluate(() => sessionStorage.setItem("refuse-contexts", "0"));
  await Promise.all([page.waitForURL((u) => u.pathname === "/"), view.getByRole("link", { name: "Start Again" }).click()]);
  await page.getByRole("heading", { name: "Tessaryn" }).waitFor();
  assert.equal(await page.getByTestId("error-view").count(), 0);
  await page.close();
});
