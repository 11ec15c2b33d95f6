import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { windowTabStore } from "./tabs/tabsContext";
// The explorer loads first (the window loads it on demand) and without the
// built-in views: the stand-ins below are the only views it has.
import "./ExplorerRoot";
import { registerView, type TabViewProps } from "./tabs/views";
import { setTransport, type Transport } from "./ipc";
import { keys } from "./state/keys";
import { diskCache } from "./state/diskCache";

vi.mock("./explorer/builtinViews", () => ({ registerBuiltinViews: () => undefined }));

const calls: string[] = [];
const transport: Transport = {
  label: "main",
  invoke: (command) => {
    calls.push(command);
    return command === "list_contexts" ? Promise.resolve([]) : Promise.reject({ code: 0, message: `Command ${command} not found`, log: true });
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
  windowTabStore().closeAllTabs();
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

// Two views that title their window and their tab differently, as they first render.
const mounts = new Map<string, number>();
function titledView(windowTitle: string, tabTitle: string) {
  return (props: TabViewProps) => {
    mounts.set(tabTitle, (mounts.get(tabTitle) ?? 0) + 1);
    props.setWindowTitle(windowTitle);
    props.setTabTitle(tabTitle);
    return <p>{tabTitle}</p>;
  };
}
registerView("PodList", titledView("Pods — prod", "Pods"));
// Object pages stand in for the pod page; this one only shows its route.
registerView("PodView", (props: TabViewProps) => <div data-testid="view-name" data-params={JSON.stringify(props.params)}>PodView</div>);
registerView("NodeList", titledView("Nodes — prod", "Nodes"));

describe("titles", () => {
  it("gives the window the active tab's window title and each tab its own label", async () => {
    await openAt("/explore/prod?path=/v1/Pod");
    await vi.waitFor(() => expect(document.title).toBe("Pods — prod"));
    const tabs = windowTabStore();
    const pods = tabs.selectedId()!;
    tabs.openTab("/v1/Node");
    await vi.waitFor(() => expect(document.title).toBe("Nodes — prod"));
    const labels = [...host.querySelectorAll("[role=tab] span")].map((t) => t.textContent);
    expect(labels).toEqual(["Pods", "Nodes"]);
    tabs.switchTab(pods);
    await vi.waitFor(() => expect(document.title).toBe("Pods — prod"));
    // A title set while the view renders must not mount the view a second time.
    expect(Object.fromEntries(mounts)).toEqual({ Pods: 1, Nodes: 1 });
  });
});
