import { createSignal } from "solid-js";
import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { CollapsiblePanel } from "./CollapsiblePanel";

describe("CollapsiblePanel", () => {
  it("makes its body only while expanded and toggles from the title alone", () => {
    const host = document.createElement("div");
    document.body.append(host);
    const [open, setOpen] = createSignal(false);
    const dispose = render(
      () => (
        <CollapsiblePanel title="Pods" expanded={open()} onToggle={setOpen} headerEnd={<span data-testid="count">3</span>}>
          <p data-testid="body">rows</p>
        </CollapsiblePanel>
      ),
      host,
    );
    expect(host.querySelector("[data-testid=body]")).toBeNull();
    (host.querySelector("[data-testid=count]") as HTMLElement).click();
    expect(open()).toBe(false);
    host.querySelector("button")!.click();
    expect(host.querySelector("[data-testid=body]")?.textContent).toBe("rows");
    expect(host.querySelector("button")!.getAttribute("aria-expanded")).toBe("true");
    dispose();
    host.remove();
  });
});
