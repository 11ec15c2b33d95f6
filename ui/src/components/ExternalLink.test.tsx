import { render } from "solid-js/web";
import { afterEach, describe, expect, it } from "vitest";
import { createNotifier } from "../command/notify";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { Notifications } from "./Notifications";

afterEach(() => setTransport(undefined));

describe("links to outside addresses", () => {
  it("open with the system's handler from a notice, never in the page", () => {
    const fake = new FakeTransport();
    fake.answers["plugin:shell|open"] = () => null;
    setTransport(fake);
    const notifier = createNotifier();
    const host = document.createElement("div");
    document.body.append(host);
    const dispose = render(() => <Notifications notifier={notifier} />, host);
    notifier.error("9000: kubectl not found", "kubectl was not found", {
      link: { label: "How to install kubectl", href: "https://example.test/kubectl" },
    });
    const link = host.querySelector("a")!;
    expect(link.title).toBe("https://example.test/kubectl");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(fake.called("plugin:shell|open")).toEqual([{ path: "https://example.test/kubectl" }]);
    dispose();
    host.remove();
  });
});
