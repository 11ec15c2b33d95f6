// The context picker with 1,000 contexts in 40 tags, in headless chromium
// against `tessaryn --serve`: from the `list_contexts` answer to the painted
// entries (from a Reload click), and from a search keystroke to its paint.
//
//   node bench/context_picker_bench.mjs [rounds]
//
// Prints median and p95 in milliseconds. Binaries as for the browser tests
// (TESSARYN_BIN, TESSARYN_CHROMIUM).
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser, startApp } from "../e2e/harness.mjs";
import { writeKubeconfig } from "../e2e/kubeconfigs.mjs";

const ROUNDS = Number(process.argv[2] || 30);
const CONTEXTS = 1000;
const TAGS = 40;

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms (${samples.length} rounds)`);
}

const dir = await mkdtemp(join(tmpdir(), "tessaryn-picker-bench-"));
const contexts = Array.from({ length: CONTEXTS }, (_, i) => ({
  name: `ctx-${String(i).padStart(4, "0")}-${["eu", "us", "ap"][i % 3]}`,
  server: "https://127.0.0.1:1",
  tags: [`tag-${i % TAGS}`],
}));
const kubeconfig = await writeKubeconfig(join(dir, "many.yaml"), contexts);
const app = await startApp({ env: { KUBECONFIG: kubeconfig } });
const browser = await launchBrowser();
try {
  const page = await browser.open(`${app.origin}/?skipAutoReconnect=true#key=${app.key}`);
  const entries = CONTEXTS + TAGS;
  await page.waitForFunction((n) => document.querySelectorAll("[data-entry]").length === n, entries, { timeout: 60_000 });

  // The bridge is frozen, so the answer's arrival is seen as the entries being
  // rendered anew: from the Reload click (reset_state, list_contexts) to the
  // paint after that render.
  const load = [];
  for (let i = 0; i < ROUNDS; i++) {
    load.push(
      await page.evaluate(async () => {
        const paint = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
        const list = document.querySelector("[data-testid=entries]");
        const rendered = new Promise((r) => {
          const watch = new MutationObserver(() => (watch.disconnect(), r()));
          watch.observe(list, { childList: true });
        });
        const reload = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Reload");
        const start = performance.now();
        reload.click();
        await rendered;
        return (await paint()) - start;
      }),
    );
  }
  summary("Reload (reset_state, list_contexts) to painted entries", load);

  const search = [];
  const texts = ["c", "ctx-01", "ctx", "eu", "ctx-09", ""];
  for (let i = 0; i < ROUNDS; i++) {
    search.push(
      await page.evaluate(async (text) => {
        const paint = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
        const field = document.querySelector("input[placeholder=Search]");
        const start = performance.now();
        field.value = text;
        field.dispatchEvent(new InputEvent("input", { bubbles: true }));
        return (await paint()) - start;
      }, texts[i % texts.length]),
    );
  }
  summary("search keystroke to paint", search);
} finally {
  await browser.close();
  await app.stop();
  await rm(dir, { recursive: true, force: true });
}
