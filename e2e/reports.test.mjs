// Reports from a page of the browser transport: explorer addresses under the
// page's own origin are anonymised like those of the desktop windows.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { invoke, launchBrowser, startApp, startFakeService } from "./harness.mjs";

const env = {};
before(async () => {
  env.service = await startFakeService();
  env.app = await startApp({ env: env.service.env });
  env.browser = await launchBrowser();
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.service?.stop();
});

test("an error report carries no context, namespace or object name of the page's addresses", async () => {
  const page = await env.browser.open(env.app.address);
  const at = `${env.app.origin}/explore/prod,dev/ns1/prod/payments/api-7f9`;
  assert.equal(await invoke(page, "track_error", { category: "render", message: `${at}:12:5 failed`, stack: `at ${at}/logs:3:1` }), true);
  const [sent] = (await env.service.journal()).filter((r) => r.target === "/api/v1/error");
  const anonymous = `${env.app.origin}/explore/{contexts}/ns1/{context}/{namespace}/{name}`;
  assert.deepEqual(JSON.parse(sent.body), {
    category: "render",
    message: `${anonymous}:12:5 failed`,
    stack: `at ${anonymous}/logs:3:1`,
  });
  await page.close();
});
