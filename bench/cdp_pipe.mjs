// A headless chromium driven over its DevTools pipe with no more of the
// protocol than a page script needs: Target, Page, Runtime, Emulation and, on
// request, Tracing. A browser driven by the test library turns on the Network
// domain in every page it attaches to, and with that on the page copies each
// WebSocket message it receives into a protocol event on its main thread: a
// large message costs the page several times what it costs without it. A
// benchmark of what a page takes in from its socket runs its page here.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

const CHROMIUM = process.env.TESSARYN_CHROMIUM || "/usr/bin/chromium";
// The longest a protocol call may take, but for evaluations, which name their own.
const CALL_LIMIT_MS = 60_000;

export async function launchPipeBrowser({ width = 1400, height = 900 } = {}) {
  const profile = await mkdtemp(join(tmpdir(), "tessaryn-chromium-pipe-"));
  const child = spawn(
    CHROMIUM,
    ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
     "--disable-component-update", "--disable-sync", `--window-size=${width},${height}`, `--user-data-dir=${profile}`,
     "--remote-debugging-pipe", "about:blank"],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] },
  );
  let stderr = "";
  child.stderr.on("data", (d) => (stderr = (stderr + d).slice(-4000)));
  const calls = new Map();
  const listeners = new Set();
  let nextId = 0;
  let pending = "";
  let ended = null;
  const fail = (why) => {
    ended = ended ?? new Error(`${why}\n${stderr}`);
    for (const { reject } of calls.values()) reject(ended);
    calls.clear();
  };
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.on("exit", (code) => fail(`chromium ended (${code})`));
  child.on("error", (e) => fail(`chromium did not start: ${e.message}`));
  child.stdio[4].setEncoding("utf8");
  child.stdio[4].on("data", (chunk) => {
    pending += chunk;
    for (let end; (end = pending.indexOf("\0")) >= 0; ) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (message.id !== undefined) {
        const call = calls.get(message.id);
        calls.delete(message.id);
        if (!call) continue;
        clearTimeout(call.timer);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else for (const l of listeners) l(message);
    }
  });

  function send(method, params = {}, sessionId = undefined, limitMs = CALL_LIMIT_MS) {
    if (ended) return Promise.reject(ended);
    return new Promise((resolve, reject) => {
      const id = ++nextId;
      const timer = setTimeout(() => {
        calls.delete(id);
        reject(new Error(`${method} had no answer in ${limitMs} ms`));
      }, limitMs);
      calls.set(id, { method, resolve, reject, timer });
      child.stdio[3].write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    });
  }
  const on = (fn) => {
    listeners.add(fn);
    return () => listeners.delete(fn);
  };

  return {
    // A page at `url`, once `ready` (an expression) is true in it; `init`, a
    // script run in each document before its own.
    async open(url, { ready = "true", init, limitMs = CALL_LIMIT_MS } = {}) {
      const { targetId } = await send("Target.createTarget", { url: "about:blank" });
      const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
      const call = (method, params, limit) => send(method, params, sessionId, limit);
      await call("Runtime.enable");
      if (init) {
        await call("Page.enable");
        await call("Page.addScriptToEvaluateOnNewDocument", { source: init });
      }
      await call("Page.navigate", { url });
      const evaluate = async (expression, limit = CALL_LIMIT_MS) => {
        const { result, exceptionDetails } = await call(
          "Runtime.evaluate",
          { expression, awaitPromise: true, returnByValue: true },
          limit,
        );
        if (exceptionDetails)
          throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text ?? "the page script failed");
        return result.value;
      };
      await evaluate(
        `new Promise((resolve, reject) => { const until = performance.now() + ${limitMs};
           (function poll() { try { if (${ready}) return resolve(true); } catch {}
             if (performance.now() > until) return reject(new Error("the page was never ready"));
             setTimeout(poll, 50); })(); })`,
        limitMs + CALL_LIMIT_MS,
      );
      return {
        evaluate,
        // Starts a trace of the page; the function it gives ends it and gives its events.
        async trace(categories) {
          const events = [];
          let complete;
          const done = new Promise((resolve) => (complete = resolve));
          const off = on((m) => {
            if (m.sessionId !== sessionId) return;
            if (m.method === "Tracing.dataCollected") events.push(...m.params.value);
            else if (m.method === "Tracing.tracingComplete") complete();
          });
          await call("Tracing.start", { categories, transferMode: "ReportEvents" });
          return async () => {
            await call("Tracing.end");
            await done;
            off();
            return events;
          };
        },
        close: () => send("Target.closeTarget", { targetId }),
      };
    },
    async close() {
      if (!ended) {
        await send("Browser.close").catch(() => {});
        let limit;
        const killed = new Promise((resolve) => (limit = setTimeout(() => resolve(child.kill("SIGKILL")), 5000)));
        await Promise.race([exited, killed]);
        clearTimeout(limit);
      }
      await rm(profile, { recursive: true, force: true });
    },
  };
}
