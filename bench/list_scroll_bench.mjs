// Scrolling a live list of 10,000 rows from top to bottom in headless chromium
// against `tessaryn --serve` and one fake cluster:
//   - 10,000 pods (every cell one line) and 10,000 EndpointSlices of 1 to 9
//     addresses and 1 to 3 ports (rows of one to six lines, mixed);
//   - each list scrolled down STEP pixels an animation frame, through the row
//     limit, to its last row: frame times (median, p95, max) and long tasks;
//   - the EndpointSlices again in a fresh page, first taken to their end and
//     then scrolled up to the top, so that every row above the view is drawn
//     and measured for the first time as it comes in: frames in which the row
//     under the middle of the view moved other than by the scroll (jumps).
//
//   node bench/list_scroll_bench.mjs [count] [step px]
//
// Binaries as for the browser tests (TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN,
// TESSARYN_CHROMIUM); with TESSARYN_BIN_BEFORE the figures of both builds side by side.
// TESSARYN_BENCH_PROFILE and TESSARYN_BENCH_TRACE print where the page's time went
// (bench/figures.mjs).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { beforeAndAfter, examined, figure, ms } from "./figures.mjs";

const COUNT = Number(process.argv[2] || 10_000);
const STEP = Number(process.argv[3] || 280);
const NAMESPACES = ["bench-a", "bench-b", "bench-c", "bench-d"];
const FRAME_GOAL = { p95: 20 };

const POD = {
  apiVersion: "v1",
  kind: "Pod",
  metadata: { name: "worker", labels: { app: "bench" } },
  spec: { nodeName: "node-1", containers: [{ name: "main", image: "registry.example/app:1.0" }] },
  status: { phase: "Running", podIP: "10.0.0.1", containerStatuses: [{ name: "main", ready: true, restartCount: 0, state: { running: {} } }] },
};

// Slice i: (i * 7) % 9 + 1 addresses and i % 3 + 1 ports, so that heights mix.
function slice(i) {
  const addresses = ((i * 7) % 9) + 1;
  return {
    apiVersion: "discovery.k8s.io/v1",
    kind: "EndpointSlice",
    metadata: { name: `slice-${String(i).padStart(5, "0")}`, namespace: NAMESPACES[i % NAMESPACES.length] },
    addressType: "IPv4",
    endpoints: Array.from({ length: addresses }, (_, a) => ({ addresses: [`10.${(i >> 8) & 255}.${i & 255}.${a + 1}`], conditions: { ready: true } })),
    ports: Array.from({ length: (i % 3) + 1 }, (_, p) => ({ name: ["http", "https", "metrics"][p], port: [80, 443, 9090][p], protocol: "TCP" })),
  };
}

// Scrolls the page's table down STEP pixels a frame until its last row shows;
// the frame times of the way, measured in the page. Each frame reads and writes
// the scroll offset only: that lays out the rows the last scroll drew, the
// layout the frame would do anyway (a profile counts it under `tick`). A table
// that stops moving short of its last row (the row limit not growing) ends
// the scroll after STALL frames, with the rows it reached.
const STALL = 120;
function scrollDown([count, step, stall]) {
  return new Promise((resolve) => {
    const table = document.querySelector("[data-testid=resource-table]");
    const frames = [];
    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: "longtask" });
    let last;
    let still = 0;
    const tick = (now) => {
      if (last !== undefined) frames.push(now - last);
      last = now;
      const from = table.scrollTop;
      table.scrollTop = from + step;
      still = table.scrollTop === from ? still + 1 : 0;
      const rows = Number(table.dataset.rows);
      if ((still > 0 && rows >= count) || still > stall || frames.length > 100_000) {
        observer.disconnect();
        resolve({ frames, longTasks, rows });
        return;
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

// Takes the table to its very end through the row limit, then scrolls up STEP
// pixels a frame: the row under the middle of the view must move down by the
// step exactly, however the rows above it were measured meanwhile.
function scrollUpFromEnd([count, step]) {
  const table = document.querySelector("[data-testid=resource-table]");
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rowAt = (y) => {
    const box = table.getBoundingClientRect();
    for (const el of table.querySelectorAll("[role=row][data-row]")) {
      const r = el.getBoundingClientRect();
      if (r.top <= box.top + y && r.bottom > box.top + y) return { index: el.dataset.row, top: r.top };
    }
    return undefined;
  };
  return (async () => {
    while (Number(table.dataset.rows) < count || table.scrollTop + table.clientHeight < table.scrollHeight - 1) {
      table.scrollTop = table.scrollHeight;
      await frame();
    }
    await frame();
    const moves = [];
    while (table.scrollTop > 0) {
      const before = rowAt(table.clientHeight / 2);
      const from = table.scrollTop;
      table.scrollTop = Math.max(0, from - step);
      const scrolled = from - table.scrollTop;
      await frame();
      const now = before && table.querySelector(`[role=row][data-row="${before.index}"]`);
      if (now) moves.push(now.getBoundingClientRect().top - before.top - scrolled);
    }
    return moves;
  })();
}

async function scenario() {
  const cluster = await startFakeCluster();
  const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
  const browser = await launchBrowser();
  try {
    await cluster.control("POST", "/_fake/generate", { template: POD, count: COUNT, namespaces: NAMESPACES });
    console.log(`${COUNT} pods made`);
    for (let i = 0; i < COUNT; i += 1000) await cluster.control("POST", "/_fake/objects", Array.from({ length: Math.min(1000, COUNT - i) }, (_, k) => slice(i + k + 1)));
    const url = (path) => `${app.origin}/explore/fake-token?path=${path}#key=${app.key}`;
    const open = async (path, kinds) => {
      const page = await browser.open(url(path), 60_000);
      console.log(`${path} opened`);
      await page.getByTestId("row-count").filter({ hasText: new RegExp(`^${COUNT} ${kinds}$`) }).waitFor({ timeout: 120_000 });
      await page.waitForTimeout(1000);
      return page;
    };

    for (const [name, path, kinds] of [
      ["pods", "/v1/Pod", "Pods"],
      ["EndpointSlices", "/discovery.k8s.io/v1/EndpointSlice", "EndpointSlices"],
    ]) {
      const page = await open(path, kinds);
      const started = Date.now();
      const { frames, longTasks, rows } = await examined(page, `scrolling ${COUNT} ${name}`, () => page.evaluate(scrollDown, [COUNT, STEP, STALL]));
      console.log(`${COUNT} ${name} scrolled down ${STEP} px a frame: ${frames.length} frames in ${ms(Date.now() - started)}`);
      if (rows < COUNT) console.log(`${name}: the scroll stopped at ${rows} of ${COUNT} rows`);
      figure(`scroll ${COUNT} ${name}: frame`, frames, FRAME_GOAL);
      figure(`scroll ${COUNT} ${name}: long tasks`, longTasks.length, {}, "");
      await page.close();
    }

    const page = await open("/discovery.k8s.io/v1/EndpointSlice", "EndpointSlices");
    const moves = await page.evaluate(scrollUpFromEnd, [COUNT, STEP]);
    const jumps = moves.filter((d) => Math.abs(d) > 1);
    console.log(`EndpointSlices scrolled up from the end: ${moves.length} frames, largest move besides the scroll ${Math.max(0, ...moves.map(Math.abs)).toFixed(1)} px`);
    figure(`scroll up ${COUNT} EndpointSlices: frames with a jump`, jumps.length, { value: 0 }, "");
    await page.close();
  } finally {
    await browser.close().catch((e) => console.log(`closing the browser: ${e.message}`));
    await app.stop();
    await cluster.stop();
  }
}

await beforeAndAfter(scenario);
