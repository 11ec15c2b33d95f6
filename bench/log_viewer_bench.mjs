// The log viewer in headless chromium against `tessaryn --serve` and the fake
// API server's line generator:
//   - 10 streams at 500 lines/s each for 60 s: frame times, long tasks, rows in the DOM;
//   - 100,000 initial lines: the time to show them;
//   - at 100,000 entries, wrap on and off: scroll frame rate, find term to
//     "{n} matches", filter keystroke to paint, JS heap.
//
//   node bench/log_viewer_bench.mjs [seconds of the live phase, 60]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile, stopFrames, watchFrames } from "./figures.mjs";

const SECONDS = Number(process.argv[2] || 60);
const STREAMS = 10;
const RATE = 500;


const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const control = (method, path, body) => cluster.control(method, path, body);

const pod = (namespace, name) => ({
  apiVersion: "v1",
  kind: "Pod",
  metadata: { namespace, name },
  spec: { containers: [{ name: "app", image: "i" }] },
  status: { phase: "Running" },
});
const names = Array.from({ length: STREAMS }, (_, i) => `api-7d9f8-p${i}`);
const open = (namespace) => {
  const pods = JSON.stringify(names.map((name) => ({ context: "fake-token", namespace, name })));
  return browser.open(`${app.origin}/explore/fake-token?path=${encodeURIComponent(`/logs?pods=${encodeURIComponent(pods)}`)}#key=${app.key}`);
};

const heap = (page) => page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
const domRows = (page) => page.locator("[data-testid=log-list] .log-row").count();

try {
  // Live: 10 streams at 500 lines/s.
  {
    const ns = "bench-live";
    await control("POST", "/_fake/objects", names.map((n) => pod(ns, n)));
    const page = await open(ns);
    await page.getByTestId("log-status").filter({ hasText: "Waiting for logs..." }).waitFor({ timeout: 30_000 });
    await watchFrames(page);
    for (const n of names) await control("POST", "/_fake/logs", { namespace: ns, pod: n, container: "app", generate: { perSecond: RATE, seconds: SECONDS } });
    await page.waitForTimeout(SECONDS * 1000 + 1000);
    const { frames, long } = await stopFrames(page);
    console.log(`${STREAMS} streams x ${RATE} lines/s for ${SECONDS} s:`);
    console.log(`  frame time p50 ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}, max ${ms(Math.max(...frames))}`);
    console.log(`  long tasks ${long.length}, total ${ms(long.reduce((a, b) => a + b, 0))}, longest ${ms(long.length ? Math.max(...long) : 0)}`);
    console.log(`  rows in the DOM ${await domRows(page)}`);
    await page.close();
  }

  // 100,000 initial lines.
  const ns = "bench-initial";
  await control("POST", "/_fake/objects", names.map((n) => pod(ns, n)));
  for (const n of names) await control("POST", "/_fake/logs", { namespace: ns, pod: n, container: "app", generate: { count: 100_000 / STREAMS } });
  const started = Date.now();
  const page = await open(ns);
  await page.locator("[data-testid=log-list] .log-row").first().waitFor({ timeout: 120_000 });
  console.log(`100,000 initial lines: shown after ${Date.now() - started} ms; JS heap ${((await heap(page)) / 1e6).toFixed(0)} MB`);

  for (const wrap of [true, false]) {
    const isOn = await page.getByTestId("log-list").locator(".log-row.log-wrap").count();
    if (Boolean(isOn) !== wrap) {
      await page.getByTestId("log-viewer").getByRole("button", { name: "Settings" }).click();
      await page.getByRole("menuitem", { name: "Line Wrap" }).click();
      await page.mouse.click(5, 700);
    }
    const list = await page.getByTestId("log-list").boundingBox();
    await page.mouse.move(list.x + list.width / 2, list.y + list.height / 2);
    await watchFrames(page);
    for (let i = 0; i < 60; i++) {
      await page.mouse.wheel(0, -800);
      await page.waitForTimeout(16);
    }
    const { frames } = await stopFrames(page);
    const fps = frames.length / (frames.reduce((a, b) => a + b, 0) / 1000);
    console.log(`wrap ${wrap ? "on" : "off"}: scroll ${fps.toFixed(0)} frames/s, frame p95 ${ms(quantile(frames, 0.95))}`);

    const box = page.locator(".log-search-input");
    let t = Date.now();
    await box.fill("upstream");
    await page.getByTestId("find-status").filter({ hasText: /matches$/ }).waitFor({ timeout: 30_000 });
    console.log(`  find term to "{n} matches": ${Date.now() - t} ms (the term waits 250 ms)`);
    await page.getByRole("button", { name: "Toggle Filter" }).click();
    await page.getByTestId("find-status").filter({ hasText: /logs$/ }).waitFor({ timeout: 30_000 });
    t = Date.now();
    await box.press("End");
    await box.type("x");
    await page.getByTestId("log-status").filter({ hasText: "No Matches" }).waitFor({ timeout: 30_000 });
    console.log(`  filter keystroke to paint: ${Date.now() - t} ms (the term waits 250 ms)`);
    await page.getByRole("button", { name: "Toggle Inverse Filter" }).click();
    await page.getByRole("button", { name: "Toggle Find" }).click();
    await box.fill("");
    console.log(`  JS heap ${((await heap(page)) / 1e6).toFixed(0)} MB`);
  }
  await page.close();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
