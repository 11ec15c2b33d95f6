import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { setTransport, type Transport } from "./ipc";
import { keys } from "./state/keys";
import { diskCache } from "./state/diskCache";

const calls: string[] = [];
const transport: Transport = {
  label: "main",
  invoke: (command) => {
    calls.push(command);
    return command === "list_all_portforward" ? Promise.resolve([]) : Promise.reject({ code: 0, message: `Command ${command} not found`, log: true });
  },
  registerChannel: () => {},
  unregisterChannel: () => {},
  listen: () => () => {},
};

let dispose: (() => void) | undefined;
let host: HTMLElement;

async function openAt(url: string) {
  history.replaceState(null, "", url);
  host = document.createElement("div");
  document.body.append(host);
  dispose = render(() => <App />, host);
  await diskCache().onReady;
}

beforeEach(() => setTransport(transport));
afterEach(() => {
  dispose?.();
  host.remove();
  setTransport(undefined);
});

describe("window routes", () => {
  it("shows the not-found screen with the path and a way back", async () => {
    await openAt("/unknown");
    await vi.waitFor(() => expect(host.querySelector("[data-testid=not-found]")?.textContent).toBe("Nothing to see here./unknownBack"));
  });

  it("opens the explorer's first tab from the URL, older form included, and remembers the contexts", async () => {
    await openAt("/explore/prod,us%2Feast?path=builtin/pod/prod/default/web-0&namespaces=default");
    await vi.waitFor(() => expect(host.querySelector("[data-testid=view-name]")?.textContent).toBe("PodView"));
    expect(diskCache().getItem(keys.connectedContexts)).toBe('["prod","us/east"]');
  });
});
