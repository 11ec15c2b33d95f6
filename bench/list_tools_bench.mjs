// The list's tools on 10,000 ServiceAccounts in headless chromium against
// `tessaryn --serve` and the fake API server:
//   - keystroke to count: a word typed into the filter box until the count
//     shows the matches, then a refined query (both include the box's 250 ms
//     wait after the last key);
//   - a click on the Name header until the next frame after the re-sort;
//   - Ctrl+A and Ctrl+C until the copy notice (Ctrl+A takes the rows within the row limit);
//   - the namespace selector's search over 2,000 namespaces, typing to the
//     next frame with the drop-down drawn.
//
//   node bench/list_tools_bench.mjs [rounds]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";

const ROUNDS = Number(process.argv[2] || 10);
const OBJECTS = 10_000;
const NAMESPACES = 2_000;

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms (${samples.length} rounds)`);
}

// Runs `act` in the page and resolves with the time until `done` holds, checked each frame.
async function timed(page, act, done, arg) {
  return page.evaluate(
    async ([act, done, arg]) => {
      const run = new Function("arg", act);
      const check = new Function("arg", done);
      const start = performance.now();
      await run(arg);
      const until = start + 60_000;
      while (!check(arg)) {
        if (performance.now() > until) throw new Error(`never: ${done}`);
        await new Promise((r) => requestAnimationFrame(r));
      }
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - start;
    },
    [act, done, arg],
  );
}

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
try {
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
  await cluster.control("POST", "/_fake/generate", {
    template: { apiVersion: "v1", kind: "ServiceAccount", metadata: { name: "worker" } },
    count: OBJECTS,
    namespaces: ["bench-a", "bench-b"],
  });
  await cluster.control("POST", "/_fake/generate", { template: { apiVersion: "v1", kind: "Namespace", metadata: { name: "team" } }, count: NAMESPACES });

  const page = await browser.open(`${app.origin}/explore/fake-token?path=/v1/ServiceAccount#key=${app.key}`);
  const full = `${OBJECTS} ServiceAccounts`;
  await page.waitForFunction((t) => document.querySelector("[data-testid=row-count]")?.textContent === t, full, { timeout: 120_000 });

  const type = `
    const box = document.querySelector("[data-testid=filter-box]");
    box.value = arg.text;
    box.dispatchEvent(new InputEvent("input", { bubbles: true }));`;
  const countIs = `return document.querySelector("[data-testid=row-count]")?.textContent === arg.count;`;
  const countShows = `return / of ${OBJECTS} ServiceAccounts?$/.test(document.querySelector("[data-testid=row-count]")?.textContent ?? "");`;
  const word = [];
  const refined = [];
  for (let i = 0; i < ROUNDS; i++) {
    word.push(await timed(page, type, countShows, { text: `worker-${i + 1}` }));
    refined.push(await timed(page, type, `return !document.querySelector("[data-testid=row-count]")?.textContent.startsWith(arg.before);`, {
      text: `worker-${i + 1} !worker-${i + 1}1`,
      before: await page.evaluate(() => document.querySelector("[data-testid=row-count]").textContent),
    }));
    await timed(page, type, countIs, { text: "", count: full });
  }
  summary("filter: keystroke to count, a word", word);
  summary("filter: keystroke to count, a refined query", refined);

  const sort = [];
  for (let i = 0; i < ROUNDS; i++) {
    const before = await page.evaluate(() => document.querySelector("[role=columnheader][data-column=name]").getAttribute("aria-sort"));
    sort.push(
      await timed(
        page,
        `document.querySelector("[role=columnheader][data-column=name]").click();`,
        `return document.querySelector("[role=columnheader][data-column=name]").getAttribute("aria-sort") !== arg;`,
        before,
      ),
    );
  }
  summary("sort click to repaint", sort);

  const copy = [];
  for (let i = 0; i < ROUNDS; i++) {
    await page.getByTestId("resource-table").focus();
    const start = Date.now();
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Control+c");
    await page.getByText(/^\d+ rows copied to clipboard$/).last().waitFor({ timeout: 60_000 });
    copy.push(Date.now() - start);
    await page.keyboard.press("Escape");
    await page.evaluate(() => document.querySelectorAll("[role=status], [data-notification]").forEach((n) => n.remove()));
  }
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  summary(`Ctrl+A and Ctrl+C (${copied.split("\n").length - 1} rows within the row limit)`, copy);

  await page.waitForFunction(() => !document.querySelector("[data-testid=namespace-selector] input")?.disabled, null, { timeout: 60_000 });
  await page.locator("[data-testid=namespace-selector] input").focus();
  const search = [];
  for (let i = 0; i < ROUNDS; i++) {
    search.push(
      await timed(
        page,
        `const box = document.querySelector("[data-testid=namespace-selector] input");
         box.value = arg;
         box.dispatchEvent(new InputEvent("input", { bubbles: true }));`,
        `return document.querySelector("[data-testid=namespace-dropdown]")?.textContent.includes("Select all matching");`,
        `tm${i}`,
      ),
    );
    await page.keyboard.press("Escape");
  }
  summary(`namespace search over ${NAMESPACES} namespaces`, search);
  await page.close();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
