import { Route, Router } from "@solidjs/router";
import { createResource, createEffect, Show } from "solid-js";
import { invoke, log, windowLabel } from "./ipc";

export const PRODUCT_NAME = "Tessaryn";

function nextPaint(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

function Start() {
  const [forwards] = createResource(() => invoke<unknown[]>("list_all_portforward"));
  createEffect(() => {
    if (forwards.state !== "ready" && forwards.state !== "errored") return;
    const answer = forwards.state === "ready" ? JSON.stringify(forwards()) : String(forwards.error);
    void nextPaint().then(() =>
      log("debug", `window ${windowLabel()} rendered; list_all_portforward answered ${answer}`).catch(() => {}),
    );
  });
  return (
    <main class="flex h-full flex-col items-center justify-center gap-4">
      <h1 class="text-4xl font-semibold text-strong">{PRODUCT_NAME}</h1>
      <p class="text-sm" data-testid="forwards">
        <Show when={!forwards.loading} fallback="Connecting to the native side…">
          <Show when={!forwards.error} fallback={<span class="text-red-400">{String(forwards.error)}</span>}>
            Port forwards: <code class="text-accent">{JSON.stringify(forwards())}</code>
          </Show>
        </Show>
      </p>
    </main>
  );
}

export function App() {
  return (
    <Router>
      <Route path="*" component={Start} />
    </Router>
  );
}
