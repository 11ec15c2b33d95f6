import { render } from "solid-js/web";
import { afterEach, expect, it, vi } from "vitest";
import { App } from "../App";
import { windowTabStore } from "../tabs/tabsContext";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";

afterEach(() => setTransport(undefined));

// The picker reconnects at most once per page, so this file holds one window's start.
it("waits for the preferences before reconnecting, so a slow answer of ContextSelector keeps the picker", async () => {
  const transport = new FakeTransport();
  let answerPreferences!: (p: unknown) => void;
  transport.answers.get_preferences = () => new Promise((r) => (answerPreferences = r));
  transport.answers.list_contexts = () => [{ name: "alpha", user: "u", cluster: "c", api_url: "https://a", extension: { order: 1, tags: [] } }];
  setTransport(transport);
  history.replaceState(null, "", "/");
  await diskCache().onReady;
  await diskCache().setItem(keys.connectedContexts, '["alpha"]');

  const host = document.createElement("div");
  document.body.append(host);
  const dispose = render(() => <App />, host);
  await vi.waitFor(() => expect(host.querySelector('[data-entry="alpha"]')).not.toBeNull());
  expect(location.pathname).toBe("/");

  answerPreferences({ startupBehaviour: "ContextSelector" });
  await new Promise((r) => setTimeout(r, 0));
  expect(location.pathname).toBe("/");
  expect(windowTabStore().tabs()).toHaveLength(0);
  dispose();
  host.remove();
});
