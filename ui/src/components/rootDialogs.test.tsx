import { createSignal } from "solid-js";
import { render } from "solid-js/web";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyHost, mountAtRoot, RootDialogs } from "./rootDialogs";

let dispose: (() => void) | undefined;
afterEach(() => {
  dispose?.();
  document.body.innerHTML = "";
});

function show(view: () => unknown): HTMLElement {
  const host = document.createElement("div");
  document.body.append(host);
  dispose = render(view as () => never, host);
  return host;
}

describe("root dialogs", () => {
  it("loads a lazy host's module only once it is asked for, and keeps it mounted", async () => {
    const [wanted, setWanted] = createSignal(false);
    const load = vi.fn(async () => () => <p data-testid="dialog">{wanted() ? "open" : "closed"}</p>);
    const Host = lazyHost(wanted, load);
    const host = show(() => <Host />);
    await Promise.resolve();
    expect(load).not.toHaveBeenCalled();
    expect(host.textContent).toBe("");

    setWanted(true);
    await vi.waitFor(() => expect(host.querySelector("[data-testid=dialog]")?.textContent).toBe("open"));
    setWanted(false);
    expect(host.querySelector("[data-testid=dialog]")?.textContent).toBe("closed");
    setWanted(true);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("shows each host mounted at the root once, also when mounted after the root rendered", () => {
    const host = show(() => <RootDialogs />);
    const First = () => <p>first</p>;
    const Second = () => <p>second</p>;
    mountAtRoot(First);
    mountAtRoot(Second);
    mountAtRoot(First);
    expect([...host.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["first", "second"]);
  });
});
