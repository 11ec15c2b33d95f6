// Object pages in the browser: the frame and its header, the metadata
// panel, the YAML tab's edits as the fake's journal records them, the
// generic page's not-found state and the editor's worker under the policy.
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { calls, invoke, launchBrowser, recordCalls, startApp, startFakeCluster } from "./harness.mjs";

const SHOTS = resolve(dirname(fileURLToPath(import.meta.url)), "..", "build", "screenshots");
const env = {};

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  env.cluster = await startFakeCluster();
  env.app = await startApp({ env: { KUBECONFIG: env.cluster.kubeconfig } });
  env.browser = await launchBrowser();
  await recordCalls(env.browser);
  // Policy violations of any page, kept where the test can read them.
  await env.browser.context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
});
after(async () => {
  await env.browser?.close();
  await env.app?.stop();
  await env.cluster?.stop();
});

// The page in both themes, ending in the dark one.
async function shoot(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForTimeout(100);
    await page.screenshot({ path: join(SHOTS, `${name}-${scheme}.png`) });
  }
}

const control = (method, path, body) => env.cluster.control(method, path, body);
const load = (...objects) => control("POST", "/_fake/objects", objects);
const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;

function deployment(name, more = {}) {
  return {
    apiVersion: "apps/v1",
    kind: "Deployment",
    metadata: { namespace: "default", name, labels: { app: name, tier: "front", team: "web", env: "test", zone: "a" }, ...more },
    spec: {
      replicas: 3,
      selector: { matchLabels: { app: name } },
      template: { metadata: { labels: { app: name } }, spec: { containers: [{ name: "app", image: "nginx" }] } },
    },
  };
}

const editorText = (page, id = "yaml-editor") =>
  page.evaluate((id) => document.querySelector(`[data-testid=${id}] .view-lines`)?.innerText.replace(/\u00a0/g, " ") ?? "", id);

async function waitForText(page, pattern, id = "yaml-editor") {
  await page.waitForFunction(
    ([id, source]) => new RegExp(source).test(document.querySelector(`[data-testid=${id}] .view-lines`)?.innerText.replace(/\u00a0/g, " ") ?? ""),
    [id, pattern.source],
    { timeout: 10_000 },
  );
}

// Replaces the editor's whole text through the shell's clipboard and Ctrl+V.
async function replaceText(page, text) {
  await invoke(page, "plugin:clipboard|write_text", { text });
  await page.locator("[data-testid=yaml-editor] .view-lines").click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Control+V");
}

async function journal(filter) {
  const entries = await control("GET", "/_fake/journal");
  return entries.filter(filter);
}

async function openYamlEditor(page) {
  await page.getByTestId("detail-header").waitFor();
  await page.keyboard.press("e");
  await page.getByTestId("yaml-tab").waitFor();
  await page.locator("[data-testid=yaml-editor] .view-lines").waitFor();
  await page.getByTestId("action-bar").getByRole("button", { name: "Edit" }).waitFor();
  await page.keyboard.press("Control+E");
  await page.locator("[data-testid=yaml-tab][data-mode=edit]").waitFor();
}

test("a deployment's page: titles, labels kept expanded, permalink", async () => {
  await load(deployment("web", { annotations: { note: "<img src=x data-injected=1>" } }));
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/web"));
  await page.getByTestId("detail-header").waitFor();
  await page.waitForFunction(() => document.title === "default/web — Deployment — fake-token");

  // Cluster texts are text.
  await page.getByTestId("metadata-annotations").getByText("note: <img src=x data-injected=1>").waitFor();
  assert.equal(await page.locator("img[data-injected]").count(), 0);

  const labels = page.getByTestId("metadata-labels");
  assert.equal(await labels.getByTestId("metadata-entry").count(), 3);
  await labels.getByRole("button", { name: "+2 more" }).click();
  assert.equal(await labels.getByTestId("metadata-entry").count(), 5);
  await shoot(page, "object-overview");
  await page.reload();
  await page.getByTestId("metadata-labels").getByRole("button", { name: "show less" }).waitFor();
  assert.equal(await page.getByTestId("metadata-labels").getByTestId("metadata-entry").count(), 5);
  await page.getByTestId("metadata-labels").getByRole("button", { name: "show less" }).click();

  await page.getByRole("button", { name: "Copy Permalink" }).click();
  await page.getByText("Permalink copied to clipboard").waitFor();
  const copied = await invoke(page, "plugin:clipboard|read_text");
  assert.equal(copied, "tessaryn://new_window/explore/fake-token/_/apps/v1/Deployment/fake-token/default/web");

  // A key replaces the history entry, a click adds one.
  // Leave the focused control (the sidebar fills the left edge, so no click there).
  await page.evaluate(() => document.activeElement?.blur());
  const starts = (await calls(page, "start_watcher")).length;
  await page.keyboard.press("e");
  await page.getByTestId("yaml-tab").waitFor();
  // Another tab of the page is the same page: its watchers go on.
  assert.equal((await calls(page, "start_watcher")).length, starts);
  // Typing into the read-only text says how to edit it.
  await page.locator("[data-testid=yaml-editor] .view-lines").click();
  await page.keyboard.type("x");
  await page.locator(".monaco-editor-overlaymessage").filter({ hasText: "Use Ctrl+E to enable editing." }).waitFor();
  // Keys typed in the editor stay there: the arrows move in the text, not between tabs.
  await page.keyboard.press("ArrowRight");
  await page.getByTestId("yaml-tab").waitFor();
  assert.equal(await page.getByTestId("overview").count(), 0);
  // Leave the focused control (the sidebar fills the left edge, so no click there).
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press("Alt+ArrowLeft");
  await page.getByTestId("yaml-tab").waitFor();
  await page.getByRole("tab", { name: "Overview" }).click();
  await page.getByTestId("overview").waitFor();
  await page.keyboard.press("Alt+ArrowLeft");
  await page.getByTestId("yaml-tab").waitFor();

  // A second tab shows the tab strip, with the page's tab title.
  await page.keyboard.press("Control+T");
  await page.waitForFunction(() => document.querySelectorAll("[role=tablist]:not([data-testid]) [role=tab]").length === 2);
  assert.equal(await page.locator("[role=tablist]:not([data-testid]) [role=tab]").nth(0).textContent(), "Deployment: web×");
  await page.close();
});

test("an unhealthy condition is drawn in the error colour of either theme", async () => {
  const failing = deployment("failing");
  failing.status = {
    conditions: [
      { type: "Available", status: "False", reason: "MinimumReplicasUnavailable", message: "Deployment does not have minimum availability.", lastTransitionTime: "2026-01-01T00:00:00Z" },
      { type: "Progressing", status: "True", reason: "NewReplicaSetAvailable" },
    ],
  };
  await load(failing);
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/failing"));
  const condition = page.getByTestId("unhealthy-condition").locator("span").first();
  await condition.waitFor();
  assert.equal(await condition.textContent(), "Available");
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((scheme) => document.documentElement.dataset.theme === scheme, scheme);
    const [drawn, error, plain] = await condition.evaluate((el) => {
      const probe = (cls) => {
        const p = document.createElement("span");
        p.className = cls;
        el.parentElement.append(p);
        const color = getComputedStyle(p).color;
        p.remove();
        return color;
      };
      return [getComputedStyle(el).color, probe("text-status-error"), probe("")];
    });
    assert.equal(drawn, error, scheme);
    assert.notEqual(drawn, plain, scheme);
  }
  await shoot(page, "unhealthy-condition");
  await page.close();
});

test("the YAML tab edits through one JSON patch and reads the result back", async () => {
  await load(deployment("web"));
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/web"));
  await openYamlEditor(page);
  await waitForText(page, /replicas: 3/);
  const edited = (await editorText(page)).replace("replicas: 3", "replicas: 5");
  await control("DELETE", "/_fake/journal");
  await replaceText(page, edited);
  await page.getByTestId("change-count").filter({ hasText: /^1 change$/ }).waitFor();

  await page.keyboard.press("Control+P");
  const preview = page.getByTestId("preview-dialog");
  await preview.waitFor();
  await preview.getByRole("radio", { name: "JSON Patch" }).click();
  const op = preview.getByTestId("patch-operation");
  assert.equal(await op.count(), 1);
  assert.match(await op.textContent(), /Replace\s*\/spec\/replicas/);
  assert.equal(await op.getByTestId("old-value").textContent(), "3");
  assert.match(await op.getByTestId("old-value").getAttribute("class"), /line-through/);
  // Back and forth faster than the diff is worked out: each diff left is dropped.
  for (let i = 0; i < 10; i++) {
    await preview.getByRole("radio", { name: "YAML Diff" }).click();
    await page.locator("[data-testid=preview-dialog] [data-editor=diff]").waitFor();
    await preview.getByRole("radio", { name: "JSON Patch" }).click();
  }
  await preview.getByRole("radio", { name: "YAML Diff" }).click();
  await page.locator("[data-testid=preview-dialog] [data-editor=diff] .view-lines").first().waitFor();
  await shoot(page, "object-yaml-preview");
  // The diff left for the patch list while it was being worked out is no error.
  assert.equal(await page.getByText("Unexpected Error").count(), 0);
  await page.keyboard.press("Escape");
  await preview.waitFor({ state: "detached" });
  await shoot(page, "object-yaml-edit");

  await page.keyboard.press("Control+S");
  await page.getByText("Success!").waitFor();
  await page.getByText("Deployment web was modified!").waitFor();
  const patches = await journal((e) => e.method === "PATCH");
  assert.equal(patches.length, 1);
  assert.equal(patches[0].path, "/apis/apps/v1/namespaces/default/deployments/web");
  assert.equal(patches[0].contentType, "application/json-patch+json");
  assert.deepEqual(JSON.parse(patches[0].body), [{ op: "replace", path: "/spec/replicas", value: 5 }]);
  await page.locator("[data-testid=yaml-tab][data-mode=view]").waitFor();
  await waitForText(page, /replicas: 5/);

  // Edited and put back by hand: nothing to apply.
  await page.keyboard.press("Control+E");
  const now = await editorText(page);
  await replaceText(page, now.replace("replicas: 5", "replicas: 7"));
  await page.getByTestId("change-count").filter({ hasText: /^1 change$/ }).waitFor();
  await replaceText(page, now);
  await page.getByTestId("change-count").filter({ hasText: /^0 changes$/ }).waitFor();
  assert.equal(await page.getByTestId("edit-bar").getByRole("button", { name: "Apply" }).isDisabled(), true);

  await replaceText(page, "a: [");
  await waitForText(page, /^a: \[/);
  // The bar says where the text stops parsing instead of counting changes.
  await page.getByTestId("change-count").filter({ hasText: /^Invalid YAML at line 1, column 5$/ }).waitFor();
  await page.keyboard.press("Control+S");
  await page.getByText("Invalid YAML", { exact: true }).waitFor();
  assert.equal((await journal((e) => e.method === "PATCH")).length, 1);
  await page.keyboard.press("Escape");
  await page.locator("[data-testid=yaml-tab][data-mode=view]").waitFor();
  await page.close();
});

test("a change at the fake while editing is out of sync; Use Latest loads it", async () => {
  await load(deployment("sync"));
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/sync"));
  await openYamlEditor(page);
  await waitForText(page, /replicas: 3/);
  await load(deployment("sync", { annotations: { changed: "by-someone-else" } }));
  await page.getByRole("button", { name: "Out of Sync" }).click();
  const dialog = page.getByTestId("out-of-sync-dialog");
  await dialog.waitFor();
  await dialog.getByText("Local Editor").waitFor();
  await page.locator("[data-testid=out-of-sync-dialog] [data-editor=diff] .view-lines").first().waitFor();
  await shoot(page, "object-out-of-sync");
  await page.getByRole("button", { name: "Use Latest" }).click();
  await dialog.waitFor({ state: "detached" });
  await waitForText(page, /changed: by-someone-else/);
  assert.equal(await page.getByRole("button", { name: "Out of Sync" }).count(), 0);
  await page.close();
});

test("the YAML view follows the object and keeps its place", async () => {
  const many = Object.fromEntries(Array.from({ length: 120 }, (_, i) => [`note-${String(i).padStart(3, "0")}`, "x"]));
  await load(deployment("long", { annotations: many }));
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/long?tab=YAML"));
  await waitForText(page, /note-000/);
  const topLine = () => Math.min(...[...document.querySelectorAll("[data-testid=yaml-editor] .line-numbers")].map((e) => e.textContent).filter(Boolean).map(Number));
  const firstLine = () => page.evaluate(topLine);
  await page.locator("[data-testid=yaml-editor] .view-lines").click();
  await page.keyboard.press("Control+End");
  let before = await firstLine();
  for (let i = 0; i < 100 && before <= 20; i++) {
    await page.waitForTimeout(50);
    before = await firstLine();
  }
  assert.ok(before > 20, `the view did not scroll (${before})`);
  await load(deployment("long", { annotations: { ...many, "note-110": "changed-at-the-server" } }));
  await waitForText(page, /changed-at-the-server/);
  assert.equal(await firstLine(), before);
  await page.close();
});

function pod(name, configMap, created) {
  return {
    apiVersion: "v1",
    kind: "Pod",
    metadata: { namespace: "refs", name, creationTimestamp: created },
    spec: { containers: [{ name: "app", image: "x" }], volumes: [{ name: "cfg", configMap: { name: configMap } }] },
    status: { phase: "Running" },
  };
}

test("a ConfigMap used by five pods lists three, and the rest in the dialog", async () => {
  const pods = [1, 2, 3, 4, 5].map((i) => pod(`user-${i}`, "shared", `2024-01-0${i}T00:00:00Z`));
  await load({ apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "refs", name: "shared" }, data: { a: "1" } }, pod("other", "unrelated"), ...pods);
  const page = await env.browser.open(at("/v1/ConfigMap/fake-token/refs/shared"));
  const group = page.getByTestId("metadata-referenced-by").getByTestId("reference-group");
  await group.getByRole("button", { name: "+2 more" }).waitFor();
  assert.equal(await group.getByTestId("reference-entry").count(), 3);
  assert.deepEqual(await group.getByTestId("reference-entry").getByRole("link").allTextContents(), ["user-5", "user-4", "user-3"]);
  await group.getByRole("button", { name: "+2 more" }).click();
  const dialog = page.getByTestId("more-dialog");
  assert.equal(await dialog.getByTestId("more-entry").count(), 5);
  assert.equal(await dialog.getByTestId("more-count").textContent(), "5 Pods");
  await shoot(page, "object-more-dialog");
  await page.keyboard.type("USER-2");
  assert.deepEqual(await dialog.getByTestId("more-entry").getByRole("link").allTextContents(), ["user-2"]);
  await page.keyboard.type("x");
  await dialog.getByText("No matching resources for 'USER-2x'").waitFor();
  await page.close();
});

test("a 10 MB annotation is shown cut, the page stays interactive, and show all leads to the YAML tab", async (t) => {
  const huge = `start-${"x".repeat(10 * 1024 * 1024)}-end`;
  // Ten megabytes take the fake a while to take in on a loaded machine.
  const blob = { apiVersion: "v1", kind: "ConfigMap", metadata: { namespace: "big", name: "blob", annotations: { "example.com/blob": huge, "example.com/small": "kept whole" } }, data: { a: "1" } };
  await env.cluster.control("POST", "/_fake/objects", [blob], 120_000);
  const page = await env.browser.open(at("/v1/ConfigMap?namespaces=big"));
  await page.setViewportSize({ width: 1400, height: 800 });
  const link = page.locator("[role=row][data-row] [data-column=name] a", { hasText: /^blob$/ });
  await link.waitFor({ timeout: 60_000 });
  // The longest time the page's main thread does not come round, from the
  // click on the link until the page has drawn the object.
  await page.evaluate(() => {
    window.__stall = 0;
    let last = performance.now();
    const beat = () => {
      const now = performance.now();
      window.__stall = Math.max(window.__stall, now - last);
      last = now;
      window.__beat = setTimeout(beat, 5);
    };
    beat();
  });
  await link.click();
  const annotations = page.getByTestId("metadata-annotations");
  await annotations.getByTestId("metadata-show-all").waitFor({ timeout: 30_000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const stall = await page.evaluate(() => {
    clearTimeout(window.__beat);
    return window.__stall;
  });
  t.diagnostic(`longest stall of the page while it showed the 10 MB annotation: ${Math.round(stall)} ms`);
  assert.ok(stall < 500, `the page stood still for ${Math.round(stall)} ms`);
  const entries = annotations.getByTestId("metadata-entry");
  const cut = await entries.first().textContent();
  assert.ok(cut.startsWith("example.com/blob: start-x"), cut.slice(0, 40));
  assert.ok(cut.length < 4200, `${cut.length} characters shown`);
  assert.match(cut, / … \(10,485,770 characters\) show all$/);
  assert.equal(await entries.nth(1).textContent(), "example.com/small: kept whole");
  // The YAML tab takes in the whole 10 MB: a loaded two-core machine may take a minute.
  await annotations.getByTestId("metadata-show-all").click();
  await page.locator("[role=tab][aria-selected=true]").filter({ hasText: "YAML" }).waitFor({ timeout: 60_000 });
  await page.locator("[data-testid=yaml-editor] .view-lines").filter({ hasText: "example.com/blob" }).waitFor({ timeout: 60_000 });
  await page.close();
});

test("a deleted object shows the not-found page", async () => {
  await load(deployment("gone"));
  const page = await env.browser.open(at("/apps/v1/Deployment/fake-token/default/gone"));
  await page.getByTestId("detail-header").waitFor();
  await control("POST", "/_fake/watch/delete", { apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "gone" });
  await page.getByText("Deployment gone not found in default namespace.").waitFor();
  await page.getByText("This deployment does not exist or may have been deleted.").waitFor();
  await shoot(page, "object-not-found");
  await page.close();
});

test("the editor's worker comes from the app's origin, within the policy", async () => {
  await load(deployment("worker"));
  const messages = [];
  const workers = [];
  const page = await env.browser.context.newPage();
  page.on("console", (m) => messages.push(m.text()));
  page.on("worker", (w) => workers.push(w));
  await page.goto(at("/apps/v1/Deployment/fake-token/default/worker?tab=YAML"));
  await page.waitForFunction(() => window.__TESSARYN_IPC__ && window.__TESSARYN_IPC__.label !== "");
  await page.locator("[data-testid=yaml-editor] .view-lines").waitFor();
  await page.keyboard.press("Control+E");
  await waitForText(page, /replicas: 3/);
  // The diff of the preview is computed in the worker.
  await replaceText(page, (await editorText(page)).replace("replicas: 3", "replicas: 4"));
  await page.getByTestId("change-count").filter({ hasText: /^1 change$/ }).waitFor();
  await page.keyboard.press("Control+P");
  await page.locator("[data-testid=preview-dialog] [data-editor=diff] .view-lines").first().waitFor();
  await page.locator("[data-testid=preview-dialog] [data-editor=diff] .line-insert, [data-testid=preview-dialog] [data-editor=diff] .char-insert").first().waitFor();
  assert.ok(workers.length > 0, "no worker started");
  for (const w of workers) assert.equal(new URL(w.url()).origin, env.app.origin);
  assert.equal(await workers[0].evaluate(() => typeof self.postMessage), "function");
  await page.waitForFunction(() => document.documentElement.dataset.editorWorker === "answered");
  assert.deepEqual(await page.evaluate(() => window.__violations), []);
  assert.equal(messages.filter((m) => m.includes("Could not create web worker")).length, 0);
  await page.close();
});
