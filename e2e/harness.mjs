// Browser tests against `tessaryn --serve`: the application with fresh
// directories, one headless chromium per test file, pages, and calls through a
// page's own bridge.
//
//   import { startApp, launchBrowser, invoke } from "./harness.mjs";
//
//   const app = await startApp(options?)
//     options.preferences  object (written as JSON) or text: the preferences file
//     options.env          extra environment for the application
//     options.args         extra arguments after `--serve --port 0 --test-controls`
//     app.address          the start address, "http://127.0.0.1:PORT/#key=..."; a page
//                          opened there is window "main" while no page holds it,
//                          else a new window "main-" + 12 characters
//     app.origin           "http://127.0.0.1:PORT"
//     app.key              the invoke key
//     app.home             the temporary HOME; XDG_CONFIG_HOME, XDG_DATA_HOME and
//                          XDG_CACHE_HOME lie beneath it
//     app.configDir        the application's configuration directory
//     app.output()         the lines the application printed on standard output
//     await app.nextWindow(timeoutMs?)  -> { label, url }: the next window the
//                          application opens (New Window, create_webview_window ...)
//     await app.windowUrl(label)  -> url of a new window with a chosen label (test-only)
//     await app.queueDialog(...answers)  answers for the next file dialogs, in
//                          order: null (cancelled), [paths], or an error text
//     await app.queueMessage(...labels)  the buttons the next message dialogs
//                          answer with ("Yes" restarts after an update); without
//                          one a message dialog answers with its cancelling button
//     await app.ended(timeoutMs?)  -> exit status, once the process ended (a
//                          restart runs the new build in the same process)
//     await app.stop()     ends the application (SIGTERM) and removes HOME
//
//   const demo = await startDemo()  the demo as `scripts/run --demo` starts it without a
//                          display (scripts/demo --serve --port 0), with a fresh HOME
//                          as startApp's and this harness's binaries
//     demo.address, demo.origin, demo.key, demo.home, demo.output()  as startApp's
//     demo.clusterUrl      the demo cluster's https address
//     await demo.ended(timeoutMs?)  -> exit status (or signal), once the demo ended
//     await demo.stop()    ends the demo (SIGTERM) and removes HOME
//
//   const cluster = await startFakeCluster(options?)  the fake API server (build/bin/fake-apiserver)
//     options.prefix       its context prefix (default "fake": cluster "fake", contexts
//                          and users "fake-token", "fake-cert", "fake-basic")
//     cluster.url          its https address
//     cluster.kubeconfig   a kubeconfig file for it (contexts PREFIX-token and others)
//     cluster.prefix, cluster.token  the prefix and the control token
//     await cluster.control(method, path, body?, limitMs?)  -> the JSON answer of the fake's
//                          control endpoint (path "/_fake/..."); throws on an error
//     await cluster.stop()
//
//   const service = await startFakeService()  the maker's web service and release
//                          site (build/bin/fake-webservice)
//     service.url          its http address
//     service.env          TESSARYN_SERVICE_URL, TESSARYN_UPDATER_ENDPOINT and
//                          TESSARYN_VERSIONS_URL for startApp's options.env
//     await service.script(path, { status?, body?, mode? })  how a path answers;
//                          mode "body" (default), "none" (empty), "notJson", "drop"
//     await service.artefact(name, bytes, { length?, pieces?, delayMs?, cutAfter?, tamper? })
//                          served at /artefacts/NAME
//     await service.release({ version?, notes?, pubDate?, bytes?, comment?, artefact? })
//                          -> { TESSARYN_UPDATER_PUBKEY }: signs bytes with a key made
//                          now (minisign) and offers them at /api/latest
//     await service.journal()  -> [{ method, target, headers: [[name, value]], body }]
//     await service.clearJournal(); await service.stop()
//
//   const env = useApp(options?)  in a test file's top level: before its tests
//                          env.app = await startApp(options) and env.browser =
//                          await launchBrowser(); with options.cluster = true first
//                          env.cluster = await startFakeCluster(), the application's
//                          KUBECONFIG; with options.clusters = ["east", "west"] one fake
//                          per name (its prefix) as env.clusters.east ..., and
//                          env.kubeconfig, one file merging theirs (current context
//                          the first's), the application's KUBECONFIG; all end after them;
//                          with options.cluster and options.contexts ([{ name, server }],
//                          as writeKubeconfig takes them) a file of those contexts
//                          follows the fake's in KUBECONFIG
//
//   const browser = await launchBrowser()  one chromium, fresh profile
//     await browser.open(url)  -> page (a playwright Page) at url (app.address,
//                          or a window's url); waits until its bridge knows its
//                          window label
//     browser.context      its playwright BrowserContext (for pages opened by hand)
//     await browser.close()
//
//   await invoke(page, cmd, args?)  -> what the command resolved with; a rejection
//                          throws an Error whose .value is what it rejected with
//   await label(page)      -> the page's window label
//   await nextEvent(page, name, timeoutMs?) -> payload of the next event `name`
//                          delivered to the page after the call
//
//   await recordCalls(browser)  every page the browser opens afterwards records
//                          the commands it sends over its socket and their answers
//   await calls(page, cmd)  -> [{ id, args, answer }] of the recorded calls of `cmd`,
//                          in the order sent; answer is the "resolve" or "reject"
//                          message, or null while unanswered
//   await holdWithKey(page, button, key, shown)  a short press of key ("Space",
//                          "Enter") on the focused hold button shows nothing;
//                          held, shown() comes true; let go, false again
//   await freePort()       -> a loopback port nothing listens on, for a test that
//                          must name a local port
//
// Every wait has a limit (10 s unless given; 30 s for a program to start) and fails
// with what it waited for.
// TESSARYN_BIN, TESSARYN_FAKE_APISERVER_BIN, TESSARYN_FAKE_WEBSERVICE_BIN and
// TESSARYN_CHROMIUM override build/bin/tessaryn, build/bin/fake-apiserver,
// build/bin/fake-webservice and /usr/bin/chromium.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, mkdir, readFile, rm, symlink, writeFile } from "node:fs/promises";
import { request } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { request as httpsRequest } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";

import { kubeconfigText, mergeKubeconfigTexts } from "./kubeconfigs.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const BINARY = process.env.TESSARYN_BIN || join(ROOT, "build", "bin", "tessaryn");
const FAKE_APISERVER = process.env.TESSARYN_FAKE_APISERVER_BIN || join(ROOT, "build", "bin", "fake-apiserver");
const FAKE_WEBSERVICE = process.env.TESSARYN_FAKE_WEBSERVICE_BIN || join(ROOT, "build", "bin", "fake-webservice");
const DEMO = join(ROOT, "scripts", "demo");
const CHROMIUM = process.env.TESSARYN_CHROMIUM || "/usr/bin/chromium";
const IDENTIFIER = "dev.tessaryn.desktop";
const LIMIT = 10_000;
// A program's start: an instrumented build on a loaded two-core machine needs
// several seconds before it says it is ready.
const START_LIMIT = 30_000;

function withLimit(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// A child process that says it is ready with one line of standard output.
async function startChild(program, args, options, ready, what, onLine = () => {}) {
  const child = spawn(program, args, { ...options, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const lines = [];
  const found = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on("line", (line) => {
      lines.push(line);
      onLine(line);
      const m = ready.exec(line);
      if (m) resolve(m);
    });
    child.on("exit", (code, signal) => reject(new Error(`${what} ended (${code ?? signal}): ${stderr}${lines.join("\n")}`)));
  });
  const match = await withLimit(found, START_LIMIT, what).catch((e) => {
    child.kill("SIGKILL");
    throw e;
  });
  return { child, match, lines, stderr: () => stderr };
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await withLimit(ended, LIMIT, "a child process to end").catch(() => child.kill("SIGKILL"));
}

const CLOSED_SERVICE = "http://127.0.0.1:9";

// The run's leak suppressions (scripts/test sets them for an instrumented
// build) reach the programs under test too: without them a leak the run
// suppresses fails a program's exit status.
const SANITIZER_OPTIONS = process.env.LSAN_OPTIONS === undefined ? {} : { LSAN_OPTIONS: process.env.LSAN_OPTIONS };

// A fresh HOME (XDG directories beneath it) and the environment the application runs in there.
async function freshHome(options) {
  const home = await mkdtemp(join(tmpdir(), "tessaryn-e2e-"));
  const env = {
    PATH: process.env.PATH,
    ...SANITIZER_OPTIONS,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    // No test reaches the maker's services: reports and update checks go to
    // a closed loopback port unless a test starts the fake web service.
    TESSARYN_SERVICE_URL: CLOSED_SERVICE,
    TESSARYN_UPDATER_ENDPOINT: `${CLOSED_SERVICE}/api/latest`,
    TESSARYN_VERSIONS_URL: `${CLOSED_SERVICE}/api/versions`,
    ...(options.env || {}),
  };
  const configDir = join(env.XDG_CONFIG_HOME, IDENTIFIER);
  await mkdir(configDir, { recursive: true, mode: 0o700 });
  return { home, env, configDir };
}

const SERVING = /^serving (http:\/\/127\.0\.0\.1:\d+\/#key=[0-9a-f]+)$/;

export async function startApp(options = {}) {
  const { home, env, configDir } = await freshHome(options);
  // Files of the test HOME (such as a .profile that the login shell reads), by path under it.
  for (const [path, text] of Object.entries(options.homeFiles || {})) await writeFile(join(home, path), text, { mode: 0o600 });
  if (options.preferences !== undefined) {
    const text = typeof options.preferences === "string" ? options.preferences : JSON.stringify(options.preferences);
    await writeFile(join(configDir, "preferences.json"), text, { mode: 0o600 });
  }
  const windows = [];
  const waiters = [];
  const onLine = (line) => {
    const m = /^window (\S+) (http:\/\/\S+)$/.exec(line);
    if (!m) return;
    windows.push({ label: m[1], url: m[2] });
    for (const w of waiters.splice(0)) w();
  };
  const args = ["--serve", "--port", "0", "--test-controls", ...(options.args || [])];
  const { child, match, lines } = await startChild(BINARY, args, { env }, SERVING,
                                                   "the application's start address", onLine).catch(async (e) => {
    await rm(home, { recursive: true, force: true });
    throw e;
  });
  const address = match[1];
  const url = new URL(address);
  const key = url.hash.slice("#key=".length);
  // The application's own main window is announced at start: it is the start address's.
  let seen = windows.length;

  async function control(body) {
    const text = JSON.stringify({ key, ...body });
    return new Promise((resolve, reject) => {
      const req = request(
        `${url.origin}/__tessaryn/test`,
        { method: "POST", headers: { Origin: url.origin, "Content-Type": "application/json" } },
        (res) => {
          let data = "";
          res.on("data", (d) => (data += d));
          res.on("end", () => {
            const value = JSON.parse(data);
            if (res.statusCode !== 200) reject(new Error(value.error || `control answered ${res.statusCode}`));
            else resolve(value);
          });
        },
      );
      req.on("error", reject);
      req.end(text);
    });
  }

  return {
    address,
    origin: url.origin,
    key,
    home,
    configDir,
    output: () => lines.slice(),
    async nextWindow(timeoutMs = LIMIT) {
      if (windows.length <= seen)
        await withLimit(new Promise((r) => waiters.push(r)), timeoutMs, "a window announcement");
      return windows[seen++];
    },
    async windowUrl(label) {
      return (await control({ window: label })).url;
    },
    async queueDialog(...answers) {
      await control({ dialog: answers });
    },
    async queueMessage(...labels) {
      await control({ message: labels });
    },
    async ended(timeoutMs = LIMIT) {
      if (child.exitCode !== null || child.signalCode !== null) return child.exitCode;
      return withLimit(new Promise((r) => child.once("exit", (code) => r(code))), timeoutMs, "the application to end");
    },
    async stop() {
      await stopChild(child);
      await rm(home, { recursive: true, force: true });
    },
  };
}

// How long scripts/demo may take to end: it gives the application and then
// the demo cluster a grace of 10 s each.
const DEMO_END_LIMIT = 25_000;

export async function startDemo(options = {}) {
  const { home, env } = await freshHome({
    env: { TESSARYN_BIN: BINARY, TESSARYN_FAKE_APISERVER_BIN: FAKE_APISERVER, ...(options.env || {}) },
  });
  const { child, match, lines, stderr } = await startChild(DEMO, ["--serve", "--port", "0"], { env }, SERVING, "the demo's start address").catch(
    async (e) => {
      await rm(home, { recursive: true, force: true });
      throw e;
    },
  );
  const url = new URL(match[1]);
  const cluster = lines.map((l) => /^demo: the demo cluster serves at (\S+) /.exec(l)).find(Boolean);
  const ended = new Promise((r) => child.once("exit", (code, signal) => r(code ?? signal)));
  return {
    address: match[1],
    origin: url.origin,
    key: url.hash.slice("#key=".length),
    home,
    clusterUrl: cluster?.[1],
    output: () => lines.slice(),
    // What the demo and the application wrote to standard error.
    errors: stderr,
    ended: (timeoutMs = DEMO_END_LIMIT) => withLimit(ended, timeoutMs, "the demo to end"),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await withLimit(ended, DEMO_END_LIMIT, "the demo to end").catch(() => child.kill("SIGKILL"));
      }
      await rm(home, { recursive: true, force: true });
    },
  };
}

export async function startFakeCluster(options = {}) {
  const prefix = options.prefix ?? "fake";
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-cluster-"));
  const kubeconfig = join(dir, "kubeconfig.yaml");
  const args = ["--kubeconfig-out", kubeconfig, "--context-prefix", prefix];
  const { child, match } = await startChild(FAKE_APISERVER, args, {}, /^ready (\S+)$/, "the fake API server").catch(
    async (e) => {
      await rm(dir, { recursive: true, force: true });
      throw e;
    },
  );
  const text = await readFile(kubeconfig, "utf8");
  const token = /^ {4}token: (\S+)$/m.exec(text)[1];
  const ca = Buffer.from(/certificate-authority-data: (\S+)/.exec(text)[1], "base64");
  const url = match[1];
  return {
    url,
    kubeconfig,
    prefix,
    token,
    control(method, path, body, limit = LIMIT) {
      const what = `${method} ${path} of the fake ${prefix}`;
      const answer = new Promise((resolve, reject) => {
        const req = httpsRequest(
          `${url}${path}`,
          { method, ca, headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" } },
          (res) => {
            let data = "";
            res.on("data", (d) => (data += d));
            res.on("end", () => {
              let value = data;
              try {
                value = JSON.parse(data);
              } catch {}
              if (res.statusCode >= 400) reject(new Error(`${what} answered ${res.statusCode}: ${data}`));
              else resolve(value);
            });
          },
        );
        req.on("error", reject);
        req.end(body === undefined ? undefined : JSON.stringify(body));
      });
      return withLimit(answer, limit, what);
    },
    async stop() {
      await stopChild(child);
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// One kubeconfig file for several fakes.
async function mergedKubeconfig(clusters) {
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-clusters-"));
  const texts = await Promise.all(clusters.map((c) => readFile(c.kubeconfig, "utf8")));
  const path = join(dir, "kubeconfig.yaml");
  await writeFile(path, mergeKubeconfigTexts(texts), { mode: 0o600 });
  return { path, dir };
}

// One request to the fake web service; resolves with its parsed JSON answer.
function serviceRequest(base, method, path, body, contentType = "application/json") {
  return new Promise((resolve, reject) => {
    const req = request(`${base}${path}`, { method, headers: { "Content-Type": contentType } }, (res) => {
      let data = "";
      res.on("data", (d) => (data += d));
      res.on("end", () => {
        if (res.statusCode !== 200) reject(new Error(`${path} answered ${res.statusCode}: ${data}`));
        else resolve(data ? JSON.parse(data) : null);
      });
    });
    req.setTimeout(10_000, () => req.destroy(new Error(`${path}: no answer from the fake web service in 10 s`)));
    req.on("error", reject);
    req.end(body);
  });
}

function run(program, args) {
  return new Promise((resolve, reject) =>
    execFile(program, args, { timeout: LIMIT }, (error, stdout, stderr) =>
      error ? reject(new Error(`${program} ${args.join(" ")}: ${stderr || error.message}`)) : resolve(stdout),
    ),
  );
}

export async function startFakeService() {
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-service-"));
  const { child, match } = await startChild(FAKE_WEBSERVICE, [], {}, /^ready (\S+)$/, "the fake web service").catch(
    async (e) => {
      await rm(dir, { recursive: true, force: true });
      throw e;
    },
  );
  const url = match[1];
  const service = {
    url,
    env: {
      TESSARYN_SERVICE_URL: url,
      TESSARYN_UPDATER_ENDPOINT: `${url}/api/latest`,
      TESSARYN_VERSIONS_URL: `${url}/api/versions`,
    },
    script(path, answer = {}) {
      return serviceRequest(url, "POST", "/_fake/script", JSON.stringify({ path, ...answer }));
    },
    artefact(name, bytes, options = {}) {
      const query = new URLSearchParams({ name });
      if (options.length === false) query.set("length", "0");
      if (options.pieces) query.set("pieces", options.pieces.join(","));
      if (options.delayMs) query.set("delayMs", String(options.delayMs));
      if (options.cutAfter !== undefined) query.set("cutAfter", String(options.cutAfter));
      if (options.tamper) query.set("tamper", "1");
      return serviceRequest(url, "POST", `/_fake/artefact?${query}`, Buffer.from(bytes), "application/octet-stream");
    },
    async release(options = {}) {
      const version = options.version || "1.22.0";
      const bytes = options.bytes || Buffer.alloc(1000, 7);
      const keyDir = await mkdtemp(join(dir, "key-"));
      const [pub, sec, file] = ["release.pub", "release.key", "build"].map((n) => join(keyDir, n));
      await run("minisign", ["-G", "-W", "-f", "-p", pub, "-s", sec]);
      await writeFile(file, bytes);
      await run("minisign", ["-S", "-s", sec, "-m", file, "-x", `${file}.minisig`, "-t", options.comment || `version=${version}`]);
      await service.artefact("tessaryn", bytes, options.artefact || {});
      const feed = {
        version,
        notes: options.notes ?? null,
        pub_date: options.pubDate === undefined ? "2026-01-15T10:00:00Z" : options.pubDate,
        platforms: {
          "linux-x86_64": {
            url: `${url}/artefacts/tessaryn`,
            signature: (await readFile(`${file}.minisig`)).toString("base64"),
          },
        },
      };
      await service.script("/api/latest", { body: feed });
      return { TESSARYN_UPDATER_PUBKEY: (await readFile(pub)).toString("base64") };
    },
    journal() {
      return serviceRequest(url, "GET", "/_fake/journal");
    },
    clearJournal() {
      return serviceRequest(url, "DELETE", "/_fake/journal");
    },
    async stop() {
      await stopChild(child);
      await rm(dir, { recursive: true, force: true });
    },
  };
  return service;
}

export function useApp(options = {}) {
  const env = {};
  let mergedDir;
  before(async () => {
    let appOptions = options;
    if (options.cluster) {
      env.cluster = await startFakeCluster();
      let kubeconfig = env.cluster.kubeconfig;
      if (options.contexts) {
        mergedDir = await mkdtemp(join(tmpdir(), "tessaryn-contexts-"));
        const extra = join(mergedDir, "contexts.yaml");
        await writeFile(extra, kubeconfigText(options.contexts), { mode: 0o600 });
        kubeconfig = `${kubeconfig}:${extra}`;
      }
      appOptions = { ...options, env: { KUBECONFIG: kubeconfig, ...(options.env || {}) } };
    } else if (options.clusters) {
      env.clusters = {};
      for (const name of options.clusters) env.clusters[name] = await startFakeCluster({ prefix: name });
      const merged = await mergedKubeconfig(Object.values(env.clusters));
      mergedDir = merged.dir;
      env.kubeconfig = merged.path;
      appOptions = { ...options, env: { KUBECONFIG: env.kubeconfig, ...(options.env || {}) } };
    }
    env.app = await startApp(appOptions);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.app?.stop();
    await env.cluster?.stop();
    for (const c of Object.values(env.clusters || {})) await c.stop();
    if (mergedDir) await rm(mergedDir, { recursive: true, force: true });
  });
  return env;
}

export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "tessaryn-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  for (const p of context.pages()) await p.close();
  return {
    context,
    async open(url, timeoutMs = LIMIT) {
      const page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.__TESSARYN_IPC__ && window.__TESSARYN_IPC__.label !== "", null, {
        timeout: timeoutMs,
      });
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Polls `check` every 50 ms until it gives something truthy, which it
// returns; fails naming `what` and the last value after `timeout` ms.
export async function until(what, check, timeout = LIMIT) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${what}: not seen within ${timeout} ms (last ${JSON.stringify(last)})`);
}

export async function invoke(page, cmd, args = {}) {
  const answer = await page.evaluate(
    ([cmd, args]) =>
      window.__TESSARYN_IPC__.invoke(cmd, args).then(
        (value) => ({ ok: true, value }),
        (value) => ({ ok: false, value }),
      ),
    [cmd, args],
  );
  if (answer.ok) return answer.value;
  const text = typeof answer.value === "string" ? answer.value : JSON.stringify(answer.value);
  const error = new Error(`${cmd} rejected: ${text}`);
  error.value = answer.value;
  throw error;
}

export async function label(page) {
  return page.evaluate(() => window.__TESSARYN_IPC__.label);
}

export async function nextEvent(page, name, timeoutMs = LIMIT) {
  return page.evaluate(
    ([name, timeoutMs]) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          stop();
          reject(new Error(`no event ${name} within ${timeoutMs} ms`));
        }, timeoutMs);
        const stop = window.__TESSARYN_IPC__.listen((e) => {
          if (e.event !== name) return;
          clearTimeout(timer);
          stop();
          resolve(e.payload);
        });
      }),
    [name, timeoutMs],
  );
}

// Records a page's calls and their answers as they cross its socket. The
// socket is in a worker of the page's: what the page posts to it goes out,
// and its messages to the page are what came in ({text} a batch of JSON;
// string answers, {head, value}, are left out).
function recordWire(answers) {
  const Native = window.Worker;
  const wire = { calls: new Map(), answers: new Map() };
  window.__wire = wire;
  window.Worker = class extends Native {
    constructor(...args) {
      super(...args);
      if (answers) this.addEventListener("message", (e) => {
        let batch;
        try {
          batch = JSON.parse(e.data.text);
        } catch {
          return;
        }
        if (!Array.isArray(batch)) return;
        for (const m of batch) if (m.kind === "resolve" || m.kind === "reject") wire.answers.set(m.call, m);
      });
    }
    postMessage(text, ...rest) {
      try {
        const m = JSON.parse(text);
        if (m.cmd) wire.calls.set(m.id, { cmd: m.cmd, args: m.args, at: performance.now() });
      } catch {}
      super.postMessage(text, ...rest);
    }
  };
}

const recording = new WeakSet();

// Records the invokes of every page of the browser from now on; with
// `answers: false` only what was sent, so that the page parses no answer twice.
export async function recordCalls(browser, { answers = true } = {}) {
  if (recording.has(browser.context)) return;
  recording.add(browser.context);
  await browser.context.addInitScript(recordWire, answers);
}

export async function calls(page, cmd) {
  return page.evaluate((cmd) => {
    const out = [];
    for (const [id, c] of window.__wire.calls)
      if (c.cmd === cmd) out.push({ id, args: c.args ?? null, answer: window.__wire.answers.get(id) ?? null });
    return out;
  }, cmd);
}

// A page of the browser whose invokes are recorded (see `calls`).
export async function openRecorded(browser, url) {
  await recordCalls(browser);
  return browser.open(url);
}

// An object's page, recorded, once its overview shows.
export async function openObjectPage(browser, url) {
  const page = await openRecorded(browser, url);
  await page.getByTestId("overview").waitFor();
  return page;
}

// The colour of a status token, as the page's stylesheet paints it.
export const statusTokenColor = (page, token) =>
  page.evaluate((token) => {
    const probe = document.createElement("span");
    probe.className = `text-status-${token}`;
    document.body.append(probe);
    const color = getComputedStyle(probe).color;
    probe.remove();
    return color;
  }, token);

export const computedColor = (locator) => locator.evaluate((el) => getComputedStyle(el).color);

// A hold button held from the keyboard: the focused button held down with
// `key` ("Space" or "Enter") until `shown()` comes true, then let go until it
// is false again. A short press first must show nothing.
export async function holdWithKey(page, button, key, shown) {
  const until = async (want, what) => {
    const end = Date.now() + LIMIT;
    while ((await shown()) !== want) {
      if (Date.now() > end) throw new Error(`timed out after ${LIMIT} ms waiting until ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  await button.focus();
  await page.keyboard.press(key);
  if (await shown()) throw new Error(`a short ${key} press showed the values`);
  await button.focus();
  await page.keyboard.down(key);
  await until(true, `holding ${key} shows the values`);
  await page.keyboard.up(key);
  await until(false, `letting ${key} go hides the values`);
}

// Screenshots of the page as it stands in the dark and the light theme, as
// `{name}-dark.png` and `{name}-light.png`; the preferences are put back after.
export async function screenshotThemes(page, dir, name) {
  const content = await invoke(page, "get_preferences");
  try {
    for (const theme of ["dark", "light"]) {
      await invoke(page, "update_preferences", { content: { ...content, theme } });
      await page.waitForFunction((theme) => document.documentElement.dataset.theme === theme, theme);
      await page.screenshot({ path: join(dir, `${name}-${theme}.png`) });
    }
  } finally {
    await invoke(page, "update_preferences", { content });
  }
}

// Helm: release secrets in helm's storage form, and the helm stand-in.
//
//   helmReleaseSecret({ name, namespace?, version?, status?, chart?, values?,
//                       config?, manifest?, notes?, appVersion? })
//                          a v1 Secret as helm stores revision `version` of a
//                          release: data.release is base64 of gzip of the JSON
//                          release (and base64 again, as Secret data is)
//   const helm = await fakeHelm()  the stand-in as "helm", first on a PATH
//     helm.env             PATH and FAKE_HELM_DIR for startApp's options.env
//     helm.homeFiles       a .profile putting it first on the login shell's PATH,
//                          which the application reads over its own, for startApp
//     await helm.script(s) what each subcommand answers (tests/fakes/helm/main.cpp)
//     await helm.runs()    the runs so far, one parsed line each
//     await helm.stop()
const FAKE_HELM = resolve(process.env.TESSARYN_FAKE_HELM_BIN || join(ROOT, "build", "bin", "fake-helm"));

export function helmReleaseSecret(r) {
  const namespace = r.namespace ?? "default";
  const version = r.version ?? 1;
  const status = r.status ?? "deployed";
  const [chartName, chartVersion] = r.chart ?? ["nginx", "1.0.0"];
  const release = {
    name: r.name,
    namespace,
    version,
    info: {
      first_deployed: "2026-01-10T10:00:00Z",
      last_deployed: "2026-01-10T10:00:00Z",
      description: r.description ?? "Upgrade complete",
      status,
      ...(r.notes !== undefined ? { notes: r.notes } : {}),
    },
    chart: { metadata: { name: chartName, version: chartVersion, ...(r.appVersion ? { appVersion: r.appVersion } : {}) }, values: r.values ?? null },
    ...(r.config !== undefined ? { config: r.config } : {}),
    ...(r.manifest !== undefined ? { manifest: r.manifest } : {}),
  };
  const stored = gzipSync(Buffer.from(JSON.stringify(release))).toString("base64");
  return {
    apiVersion: "v1",
    kind: "Secret",
    type: "helm.sh/release.v1",
    metadata: {
      namespace,
      name: `sh.helm.release.v1.${r.name}.v${version}`,
      labels: { owner: "helm", name: r.name, status, version: String(version) },
    },
    data: { release: Buffer.from(stored).toString("base64") },
  };
}

export async function fakeHelm() {
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-helm-"));
  const bin = join(dir, "bin");
  await mkdir(bin);
  await symlink(FAKE_HELM, join(bin, "helm"));
  return {
    dir,
    env: { PATH: `${bin}:${process.env.PATH}`, FAKE_HELM_DIR: dir },
    homeFiles: { ".profile": `export PATH='${bin}':"$PATH"\n` },
    script: (s) => writeFile(join(dir, "script.json"), JSON.stringify(s)),
    async runs() {
      const text = await readFile(join(dir, "runs.jsonl"), "utf8").catch(() => "");
      return text.split("\n").filter(Boolean).map((l) => JSON.parse(l));
    },
    stop: () => rm(dir, { recursive: true, force: true }),
  };
}

// A loopback port nothing listens on now (the system's choice), for a test that must name one.
export async function freePort() {
  const probe = createTcpServer();
  await new Promise((r) => probe.listen(0, "127.0.0.1", r));
  const { port } = probe.address();
  await new Promise((r) => probe.close(r));
  return port;
}
