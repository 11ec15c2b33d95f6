import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { shortcutRegistry } from "../frame/shortcutsContext";
import { Button } from "./Button";

function press(key: string) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
}

describe("Button", () => {
  it("runs an asynchronous action once at a time, by click or shortcut", async () => {
    shortcutRegistry();
    let runs = 0;
    let finish!: () => void;
    const host = document.createElement("div");
    document.body.append(host);
    const dispose = render(
      () => (
        <Button shortcut={["R"]} tooltip="Refresh" onClick={() => (runs++, new Promise<void>((r) => (finish = r)))}>
          go
        </Button>
      ),
      host,
    );
    const button = host.querySelector("button")!;
    expect(button.title).toBe("Refresh R");
    button.click();
    press("r");
    expect([runs, button.disabled]).toEqual([1, true]);
    finish();
    await Promise.resolve();
    await Promise.resolve();
    press("r");
    expect(runs).toBe(2);
    dispose();
    host.remove();
  });
});
