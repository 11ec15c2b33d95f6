import { render } from "solid-js/web";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { CopyButton } from "./CopyButton";

describe("copy button", () => {
  afterEach(() => vi.useRealTimers());

  it("copies through the clipboard facility and shows the check mark for two seconds", async () => {
    vi.useFakeTimers();
    const fake = new FakeTransport();
    fake.answers["plugin:clipboard|write_text"] = () => null;
    setTransport(fake);
    const host = document.body.appendChild(document.createElement("div"));
    const dispose = render(() => <CopyButton text="web" />, host);
    const button = host.querySelector("button")!;
    expect(button.title).toBe("Copy");
    button.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.called("plugin:clipboard|write_text")).toEqual([{ text: "web" }]);
    expect(button.dataset.copied).toBe("true");
    await vi.advanceTimersByTimeAsync(1999);
    expect(button.dataset.copied).toBe("true");
    await vi.advanceTimersByTimeAsync(1);
    expect(button.dataset.copied).toBeUndefined();
    dispose();
    host.remove();
    setTransport(undefined);
  });
});
