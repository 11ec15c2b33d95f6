// Lists of contexts whose credential plugin needs a sign-in (code 9002): the
// Connection Failure page, its sign-in dialogs, and the rows after signing in.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, launchBrowser, recordCalls, startApp, startFakeCluster } from "./harness.mjs";
import { signInStubs, writeKubeconfig } from "./kubeconfigs.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  env.dir = await mkdtemp(join(tmpdir(), "tessaryn-lists-signin-"));
  env.cluster = await startFakeCluster();
  await env.cluster.control("POST", "/_fake/objects", [
    { apiVersion: "v1", kind: "ServiceAccount", metadata: { namespace: "default", name: "behind-sign-in" } },
  ]);
  env.stubs = await signInStubs(env.dir, {
    server: env.cluster.url,
    token: env.cluster.token,
    contexts: [
      { name: "gke", plugin: "gcloud" },
      { name: "aks", plugin: "kubelogin" },
    ],
  });
  const wrong = await writeKubeconfig(join(env.dir, "wrong.yaml"), [{ name: "wrong", server: env.cluster.url, token: "wrong-token" }]);
  // No terminal application on this PATH.
  env.app = await startApp({ env: { KUBECONFIG: `${env.stubs.kubeconfig}:${wrong}`, PATH: "/usr/bin:/bin" } });
  env.browser = await launchBrowser();
  await recordCalls(env.browser);
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
  await rm(env.dir, { recursive: true, force: true });
});

const listAt = (contexts) => `${env.app.origin}/explore/${contexts}?path=/v1/ServiceAccount#key=${env.app.key}`;
const entry = (page, context) => page.locator(`[data-testid=failure-entry][data-context="${context}"]`);

test("a failed sign-in beside a refused token: one entry each, the offer's reason and one sign-in button", async () => {
  const page = await env.browser.context.newPage();
  await page.setViewportSize({ width: 1100, height: 620 });
  await page.goto(listAt("gke%2Cwrong"));
  const failure = page.getByTestId("connection-failure");
  await entry(page, "gke").getByTestId("failure-reason").waitFor();
  assert.equal(await entry(page, "gke").getByTestId("failure-title").textContent(), "Sign-in needed");
  assert.equal(await entry(page, "gke").getByTestId("failure-reason").textContent(), "Your gcloud login has expired or was revoked.");
  assert.equal(await entry(page, "wrong").getByTestId("failure-title").textContent(), "401: Unauthorized");

  // The plugin's own words, as text, behind the toggle.
  await entry(page, "gke").getByRole("button", { name: "Show output" }).click();
  assert.match(await entry(page, "gke").getByTestId("failure-output").textContent(), /Please run: gcloud auth login/);
  assert.deepEqual(await failure.getByRole("button").allTextContents(), ["Hide output", "Sign in with gcloud", "Try Reconnect"]);
  await page.screenshot({ path: join(SHOTS, "list-connection-failure-401-9002.png") });
  await page.close();
});

test("kubelogin: Open Terminal without a terminal application says so and starts no sign-in", async () => {
  const page = await env.browser.open(listAt("aks"));
  const failure = page.getByTestId("connection-failure");
  await entry(page, "aks").getByTestId("failure-reason").filter({ hasText: "kubelogin needs you to sign in with a device code" }).waitFor();
  await failure.getByRole("button", { name: "Sign in from terminal" }).click();
  await page.getByTestId("sign-in-terminal").waitFor();
  await page.screenshot({ path: join(SHOTS, "sign-in-dialog-terminal.png") });
  await page.getByRole("button", { name: "Open Terminal" }).click();
  await page.getByTestId("notification-title").filter({ hasText: "Failed to open a terminal" }).waitFor();
  assert.equal((await calls(page, "start_sign_in_terminal")).length, 1);
  assert.deepEqual(await calls(page, "start_sign_in"), []);
  await page.close();
});

test("gcloud: the dialog runs the tool with its address as a link; Cancel stops it; a sign-in brings the rows", async () => {
  const page = await env.browser.open(listAt("gke"));
  const failure = page.getByTestId("connection-failure");
  await failure.getByRole("button", { name: "Sign in with gcloud" }).click();
  const dialog = page.getByTestId("sign-in-app");
  await dialog.getByText("Running gcloud auth login --brief").waitFor();
  const link = dialog.getByTestId("sign-in-output").getByRole("link");
  await link.waitFor();
  assert.equal(await link.textContent(), "https://accounts.example.test/o/oauth2/auth?client_id=stub&state=e2e");
  await page.screenshot({ path: join(SHOTS, "sign-in-dialog-gcloud.png") });

  await page.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  const [started] = await calls(page, "start_sign_in");
  await page.waitForFunction((id) => [...window.__wire.calls.values()].some((c) => c.cmd === "cancel_operation" && c.args.id === id), started.args.id);

  await env.stubs.gcloudSucceeds("gke");
  const signingIn = Date.now();
  await failure.getByRole("button", { name: "Sign in with gcloud" }).click();
  await page.getByTestId("notification-title").filter({ hasText: "Signed in" }).waitFor();
  // The list tries again on the sign-in notice, not after its 30 s pause.
  await page.locator("[role=cell][data-column=name]", { hasText: "behind-sign-in" }).waitFor({ timeout: 10_000 });
  assert.ok(Date.now() - signingIn < 15_000);
  await page.close();
});
