import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HoldButton } from "./HoldButton";

// A pointer event stamped with the time it was made, as the browser stamps it.
function pointer(type: string, timeStamp: number) {
  const e = new PointerEvent(type, { bubbles: true, button: 0 });
  Object.defineProperty(e, "timeStamp", { value: timeStamp });
  return e;
}

describe("a hold button", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    // [pressed for ms, timers run before the release, acts]
    [1600, false, true], // the release came first on a busy page, after a whole hold
    [1400, false, false], // let go early
    [1400, true, false],
    [1600, true, true], // the timer acted during the hold
  ])("held %i ms (timers ran first: %s) acts: %s", (held, timersFirst, acts) => {
    const onHeld = vi.fn();
    const host = document.createElement("div");
    document.body.append(host);
    const dispose = render(() => <HoldButton holdMs={1500} onHeld={onHeld}>Reveal</HoldButton>, host);
    const button = host.querySelector("button")!;
    button.dispatchEvent(pointer("pointerdown", 1000));
    if (timersFirst) vi.advanceTimersByTime(held);
    button.dispatchEvent(pointer("pointerup", 1000 + held));
    vi.runAllTimers();
    expect(onHeld).toHaveBeenCalledTimes(acts ? 1 : 0);
    dispose();
    host.remove();
  });
});
