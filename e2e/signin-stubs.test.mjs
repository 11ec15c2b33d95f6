// The sign-in stubs of fixtures/ against the fake: their plugins fail with
// 9002 until the login is done, then watchers reach the cluster.
import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { invoke, launchBrowser, startApp, startFakeCluster } from "./harness.mjs";
import { signInStubs } from "./kubeconfigs.mjs";

const env = {};
before(async () => {
  env.dir = await mkdtemp(join(tmpdir(), "tessaryn-signin-"));
  env.cluster = await startFakeCluster();
  await env.cluster.control("POST", "/_fake/objects", {
    apiVersion: "v1",
    kind: "ConfigMap",
    metadata: { name: "behind-sign-in", namespace: "default" },
  });
  env.stubs = await signInStubs(env.dir, {
    server: env.cluster.url,
    token: env.cluster.token,
    contexts: [
      { name: "gke", plugin: "gcloud" },
      { name: "aks", plugin: "kubelogin" },
    ],
  });
  env.app = await startApp({ env: { KUBECONFIG: env.stubs.kubeconfig } });
  env.browser = await launchBrowser();
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
  await rm(env.dir, { recursive: true, force: true });
});

// A page of the app whose kubeconfig is loaded: the UI lists the contexts before
// it watches anything, and a watcher sent before that finds no context at all.
async function openPage() {
  const page = await env.browser.open(env.app.address);
  await invoke(page, "list_contexts");
  return page;
}

// Calls the command with a channel of its own as onEvent; the messages gather in the page.
async function callWithChannel(page, cmd, args, channel) {
  return page.evaluate(
    ([cmd, args, channel]) => {
      const ipc = window.__TESSARYN_IPC__;
      window.__messages ??= {};
      window.__messages[channel] = [];
      ipc.registerChannel(channel, (m) => window.__messages[channel].push(m));
      window.__answers ??= {};
      window.__answers[channel] = null;
      ipc.invoke(cmd, { ...args, onEvent: `__CHANNEL__:${channel}` }).then(
        (value) => (window.__answers[channel] = { ok: true, value }),
        (value) => (window.__answers[channel] = { ok: false, value }),
      );
    },
    [cmd, args, channel],
  );
}

async function waitFor(page, what, predicate, arg) {
  await page.waitForFunction(predicate, arg, { timeout: 10_000 }).catch((e) => {
    throw new Error(`waiting for ${what}: ${e.message}`);
  });
  return page.evaluate(([channel]) => ({ messages: window.__messages[channel], answer: window.__answers[channel] }), [arg]);
}

const messageLike = (channel, key, value) =>
  [(arg) => (window.__messages[arg[0]] || []).some((m) => m[arg[1]] === arg[2]), [channel, key, value]];

function watch(page, context, channel) {
  return callWithChannel(
    page,
    "start_watcher",
    { id: `w${channel}`, context, apiVersion: "v1", kind: "ConfigMap", namespace: "default", uidMap: {}, fieldSelector: "", labelSelector: "" },
    channel,
  );
}

// A watcher whose client cannot be built is refused with the plugin's failure.
async function refusedWatch(page, context, channel) {
  await watch(page, context, channel);
  const { answer } = await waitFor(page, `the answer to watcher ${channel}`, (c) => window.__answers[c] !== null, channel);
  assert.equal(answer.ok, false, JSON.stringify(answer));
  assert.equal(answer.value.code, 9002, JSON.stringify(answer));
  return answer.value;
}

async function watchMessages(page, channel, action) {
  const [predicate, arg] = messageLike(channel, "action", action);
  await page.waitForFunction(predicate, arg, { timeout: 15_000 }).catch(async (e) => {
    const seen = await page.evaluate((c) => ({ messages: window.__messages[c], answer: window.__answers[c] }), channel);
    throw new Error(`waiting for "${action}" on watcher ${channel}: ${e.message}; saw ${JSON.stringify(seen)}`);
  });
  return page.evaluate((c) => window.__messages[c], channel);
}

test("gcloud: 9002 until the sign-in, which waits with its address until cancelled or signs in", async () => {
  const page = await openPage();
  const failed = await refusedWatch(page, "gke", 101);
  assert.match(failed.message, /Please run: gcloud auth login/);

  const offer = await invoke(page, "get_sign_in", { context: "gke" });
  assert.equal(offer.inTerminal, false);
  assert.equal(offer.command, "gcloud auth login --brief");

  // The waiting stub shows its address (a sentence: it ends in ".") until cancelled.
  await callWithChannel(page, "start_sign_in", { id: "s1", context: "gke" }, 201);
  await waitFor(page, "the sign-in address", (c) => (window.__messages[c] || []).some((m) => /https:\/\/\S+\.$/.test(m.line)), 201);
  await invoke(page, "cancel_operation", { id: "s1" });
  const cancelled = await waitFor(page, "the cancelled sign-in", (c) => window.__answers[c] !== null, 201);
  assert.deepEqual(cancelled.answer, { ok: true, value: { status: "cancelled" } });

  await env.stubs.gcloudSucceeds("gke");
  await callWithChannel(page, "start_sign_in", { id: "s2", context: "gke" }, 202);
  const signedIn = await waitFor(page, "the sign-in", (c) => window.__answers[c] !== null, 202);
  assert.deepEqual(signedIn.answer, { ok: true, value: { status: "completed", contexts: ["gke"] } });

  await watch(page, "gke", 102);
  const restarted = (await watchMessages(page, 102, "restarted")).find((m) => m.action === "restarted");
  assert.deepEqual(restarted.objects.map((o) => o.metadata.name), ["behind-sign-in"]);
  await invoke(page, "abort_watcher", { id: "w102" });
  await page.close();
});

test("kubelogin: a terminal sign-in; watchers get through once the login is done", async () => {
  const page = await openPage();
  const offer = await invoke(page, "get_sign_in", { context: "aks" });
  assert.equal(offer.inTerminal, true);
  const failed = await refusedWatch(page, "aks", 103);
  assert.match(failed.message, /https:\/\/login\.example\.test\/device/);
  await env.stubs.signIn("aks");
  // After a sign-in in a terminal the user reconnects, which drops the failed client.
  await invoke(page, "reset_state");
  await invoke(page, "list_contexts");
  await watch(page, "aks", 104);
  const restarted = (await watchMessages(page, 104, "restarted")).find((m) => m.action === "restarted");
  assert.deepEqual(restarted.objects.map((o) => o.metadata.name), ["behind-sign-in"]);
  await invoke(page, "abort_watcher", { id: "w104" });
  await page.close();
});
