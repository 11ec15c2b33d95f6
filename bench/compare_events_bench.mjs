// The compare view and the Events tab in headless chromium against `tessaryn --serve`:
//   - two 5,000-line ConfigMaps that differ in every tenth value: time from
//     navigation to the first computed diff, and from a click on
//     "Include Metadata and Status" to the diff computed again;
//   - a Deployment with 5,000 events about it (every other one a warning):
//     time from navigation to its Events tab's first rows, and to the badge
//     reading "99+".
//
//   node bench/compare_events_bench.mjs [runs]
//
// runs (page loads per figure) defaults to 3; each figure prints its median.
// Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { ms, quantile } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 3);
const LINES = 5_000;
const EVENTS = 5_000;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (path) => `${app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${app.key}`;
const load = (objects) => cluster.control("POST", "/_fake/objects", objects);
const median = (samples) => quantile(samples, 0.5);

// Polls the page every frame until `ready` holds; answers the time since
// `window.__start`, else since the page's navigation began.
const until = (page, ready, arg) =>
  page.evaluate(
    ([source, arg]) =>
      new Promise((resolve) => {
        const ready = new Function("arg", `return (${source})(arg)`);
        const frame = () => (ready(arg) ? resolve(performance.now() - (window.__start ?? 0)) : requestAnimationFrame(frame));
        frame();
      }),
    [ready.toString(), arg],
  );

try {
  await compare();
  await events();
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}

async function compare() {
  const configMap = (name, salt) => ({
    apiVersion: "v1",
    kind: "ConfigMap",
    metadata: { namespace: "default", name },
    data: Object.fromEntries(Array.from({ length: LINES }, (_, i) => [`key-${i}`, i % 10 === 0 ? `${salt}-${i}` : `value-${i}`])),
  });
  await load([configMap("left", "a"), configMap("right", "b")]);
  const q = new URLSearchParams({ context1: "fake-token", apiVersion1: "v1", kind1: "ConfigMap", name1: "left", namespace1: "default" });
  for (const [k, v] of [["context2", "fake-token"], ["apiVersion2", "v1"], ["kind2", "ConfigMap"], ["name2", "right"], ["namespace2", "default"]]) q.set(k, v);
  const first = [];
  const toggles = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.open(at(`/compare?${q}`));
    first.push(await until(page, () => document.querySelector("[data-testid=compare-diff][data-changes]") !== null));
    const box = page.getByLabel("Include Metadata and Status");
    await page.evaluate(() => {
      const diff = document.querySelector("[data-testid=compare-diff]");
      delete diff.dataset.changes;
      window.__start = performance.now();
    });
    await box.click();
    toggles.push(await until(page, () => document.querySelector("[data-testid=compare-diff][data-changes]") !== null));
    await box.click();
    await page.close();
  }
  console.log(`compare, two ${LINES}-line objects: first diff ${ms(median(first))}, option toggle to diff ${ms(median(toggles))} (median of ${RUNS})`);
}

async function events() {
  await load([
    {
      apiVersion: "apps/v1",
      kind: "Deployment",
      metadata: { namespace: "default", name: "busy" },
      spec: { replicas: 1, selector: { matchLabels: { app: "busy" } }, template: { metadata: { labels: { app: "busy" } }, spec: { containers: [{ name: "app", image: "nginx" }] } } },
    },
  ]);
  const now = Date.now();
  for (let start = 0; start < EVENTS; start += 500) {
    await load(
      Array.from({ length: 500 }, (_, j) => {
        const i = start + j;
        return {
          apiVersion: "events.k8s.io/v1",
          kind: "Event",
          metadata: { namespace: "default", name: `busy-${i}` },
          eventTime: new Date(now - i * 1000).toISOString(),
          type: i % 2 ? "Warning" : "Normal",
          reason: i % 2 ? "BackOff" : "Pulled",
          note: `event ${i} about the deployment`,
          regarding: { apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "busy" },
        };
      }),
    );
  }
  const rows = [];
  const badges = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.open(at("/apps/v1/Deployment/fake-token/default/busy?tab=Events"));
    const [row, badge] = await Promise.all([
      until(page, () => document.querySelector("[data-testid=events-tab] [role=row] [role=cell]") !== null),
      until(page, () => document.querySelector("[data-tab-name=Events] [data-testid=tab-badge]")?.textContent === "99+"),
    ]);
    rows.push(row);
    badges.push(badge);
    await page.close();
  }
  console.log(`Events tab, ${EVENTS} events about one object: first rows ${ms(median(rows))}, badge "99+" ${ms(median(badges))} (median of ${RUNS})`);
}
