// Cluster commands from a page, against the fake API server.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const env = useApp({ cluster: true });

test("a page lists the contexts of its kubeconfig and a cluster's namespaces", async () => {
  const { app, browser } = env;
  const page = await browser.open(app.address);
  const contexts = JSON.stringify(await invoke(page, "list_contexts"));
  assert.match(contexts, /fake-token/);
  const list = await invoke(page, "list_resources", {
    context: "fake-token",
    apiVersion: "v1",
    kind: "Namespace",
    namespace: "",
    fieldSelector: "",
    labelSelector: "",
  });
  assert.ok(Array.isArray(list), JSON.stringify(list).slice(0, 200));
  await page.close();
});
