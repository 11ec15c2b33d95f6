// Certificate lists and an issuer's page in headless chromium against `tessaryn --serve`:
//   - 2,500 Certificates seen through two contexts (5,000 rows): time from
//     navigation to the first row, and to every row counted;
//   - the Issuer that issued them all: time from navigation to its
//     "Issued Certificates" counters reading every one.
//
//   node bench/ext_certs_bench.mjs [runs]
//
// runs (page loads per figure) defaults to 3; each figure prints its median.
// Binaries as for the browser tests (TESSARYN_BIN,
// TESSARYN_FAKE_APISERVER_BIN, TESSARYN_CHROMIUM).
import { launchBrowser, startApp, startFakeCluster } from "../e2e/harness.mjs";
import { certManagerCrds } from "../e2e/fixtures/crds/cert-manager.mjs";
import { ms, quantile } from "./figures.mjs";

const RUNS = Number(process.argv[2] || 3);
const CERTIFICATES = 2_500;

const cluster = await startFakeCluster();
const app = await startApp({ env: { KUBECONFIG: cluster.kubeconfig } });
const browser = await launchBrowser();
const at = (contexts, path) => `${app.origin}/explore/${contexts}?path=${encodeURIComponent(path)}#key=${app.key}`;
const load = (objects) => cluster.control("POST", "/_fake/objects", objects);
const median = (samples) => quantile(samples, 0.5);

// The time since navigation began at which `ready` first holds, checked every frame.
const when = async (page, ready, arg) => (await page.waitForFunction(new Function("arg", `return (${ready})(arg) && performance.now()`), arg, { polling: "raf", timeout: 120_000 })).jsonValue();

try {
  await load(certManagerCrds);
  await load([
    { apiVersion: "v1", kind: "Namespace", metadata: { name: "certs" } },
    { apiVersion: "cert-manager.io/v1", kind: "Issuer", metadata: { namespace: "certs", name: "le" }, spec: { acme: { server: "https://acme.example.com" } }, status: { conditions: [{ type: "Ready", status: "True" }] } },
  ]);
  for (let start = 0; start < CERTIFICATES; start += 500) {
    await load(
      Array.from({ length: 500 }, (_, j) => {
        const i = start + j;
        return {
          apiVersion: "cert-manager.io/v1",
          kind: "Certificate",
          metadata: { namespace: "certs", name: `cert-${i}` },
          spec: { secretName: `cert-${i}-tls`, dnsNames: [`a${i}.example.com`, `b${i}.example.com`], issuerRef: { name: "le" } },
          status: { conditions: [{ type: i % 10 === 0 ? "Issuing" : "Ready", status: "True" }], notAfter: new Date(Date.now() + (i - 100) * 3_600_000).toISOString() },
        };
      }),
    );
  }

  const first = [];
  const all = [];
  const rows = CERTIFICATES * 2;
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.open(at("fake-token,fake-cert", "/cert-manager.io/v1/Certificate"));
    const [one, every] = await Promise.all([
      when(page, () => document.querySelector("[role=row][data-row]") !== null),
      when(page, (n) => document.querySelector("[data-testid=row-count]")?.textContent === `${n} Certificates`, rows),
    ]);
    first.push(one);
    all.push(every);
    await page.close();
  }
  console.log(`Certificate list, ${CERTIFICATES} certificates over 2 contexts (${rows} rows): first row ${ms(median(first))}, all rows ${ms(median(all))} (median of ${RUNS})`);

  const issuer = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.open(at("fake-token", "/cert-manager.io/v1/Issuer/fake-token/certs/le"));
    issuer.push(await when(page, (n) => [...document.querySelectorAll("[data-testid=issued-count]")].some((e) => e.textContent === `${n} total`), CERTIFICATES));
    await page.close();
  }
  console.log(`Issuer page, ${CERTIFICATES} issued certificates: counters complete ${ms(median(issuer))} (median of ${RUNS})`);
} finally {
  await browser.close();
  await app.stop();
  await cluster.stop();
}
