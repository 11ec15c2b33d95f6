// Two fakes as two clusters of one kubeconfig, their objects and faults apart.
import assert from "node:assert/strict";
import { test } from "node:test";

import { invoke, useApp } from "./harness.mjs";

const env = useApp({ clusters: ["east", "west"] });

const configMap = (name) => ({ apiVersion: "v1", kind: "ConfigMap", metadata: { name, namespace: "default" } });

async function names(page, context) {
  const list = await invoke(page, "list_resources", {
    context,
    apiVersion: "v1",
    kind: "ConfigMap",
    namespace: "default",
    fieldSelector: "",
    labelSelector: "",
  });
  return list.map((o) => o.metadata.name).sort();
}

test("each fake is a cluster of its own, and a fault can hit one of its users", async () => {
  const { app, browser, clusters } = env;
  await clusters.east.control("POST", "/_fake/objects", configMap("only-east"));
  await clusters.west.control("POST", "/_fake/objects", configMap("only-west"));
  const page = await browser.open(app.address);
  const contexts = JSON.stringify(await invoke(page, "list_contexts"));
  for (const name of ["east-token", "east-cert", "east-basic", "west-token", "west-cert", "west-basic"])
    assert.match(contexts, new RegExp(`"${name}"`));
  assert.deepEqual(await names(page, "east-token"), ["only-east"]);
  assert.deepEqual(await names(page, "west-cert"), ["only-west"]);

  await clusters.east.control("POST", "/_fake/faults", { path: "/api/v1/namespaces/default/configmaps", status: 500, user: "token" });
  await assert.rejects(names(page, "east-token"), (e) => JSON.stringify(e.value).includes("injected fault"));
  assert.deepEqual(await names(page, "east-cert"), ["only-east"]);
  assert.deepEqual(await names(page, "west-token"), ["only-west"]);
  await clusters.east.control("DELETE", "/_fake/faults");
  assert.deepEqual(await names(page, "east-token"), ["only-east"]);
  await page.close();
});
