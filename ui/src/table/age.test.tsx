import { render } from "solid-js/web";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { agePeriod, ageTooltip, formatAge, tickerRunning } from "./age";
import { AgeCell } from "./AgeCell";

const s = 1000;
const m = 60 * s;
const h = 60 * m;
const d = 24 * h;

describe("age text", () => {
  it.each([
    [-5 * s, "0s"],
    [0, "0s"],
    [59 * s + 999, "59s"],
    [60 * s, "1m"],
    [59 * m + 59 * s, "59m"],
    [h, "1h"],
    [h + 5 * m + 30 * s, "1h 5m"],
    [23 * h + 59 * m, "23h 59m"],
    [d, "1d"],
    [d + 59 * m, "1d"],
    [3 * d + 4 * h + 10 * m, "3d 4h"],
    [400 * d, "400d"],
  ])("%d ms reads %s", (ms, text) => expect(formatAge(ms)).toBe(text));

  it("counts seconds under a minute, minutes after", () => {
    expect([agePeriod(59_999), agePeriod(60_000), agePeriod(-1)]).toEqual([1000, 60_000, 1000]);
  });

  it("words the tooltip as a long US date with local and UTC times", () => {
    expect(ageTooltip("2026-03-01T23:30:05Z", "Asia/Tokyo")).toEqual({ date: "Monday, March 2, 2026", local: "08:30:05", utc: "23:30:05" });
    expect(ageTooltip("yesterday")).toBeUndefined();
  });
});

describe("age cells", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse("2026-01-01T00:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("share one timer per period, move to the minute timer at 60 s and stop them when gone", () => {
    const host = document.createElement("div");
    const [stamps, setStamps] = createSignal(["2025-12-31T23:59:30Z", "2025-12-31T23:59:50Z"]);
    const dispose = render(() => <>{stamps().map((t) => <AgeCell timestamp={t} />)}</>, host);
    const texts = () => [...host.querySelectorAll("[data-age]")].map((e) => e.textContent);
    expect(texts()).toEqual(["30s", "10s"]);
    expect(vi.getTimerCount()).toBe(1);

    vi.advanceTimersByTime(5 * s);
    expect(texts()).toEqual(["35s", "15s"]);

    vi.advanceTimersByTime(25 * s);
    // The first cell is a minute old: it follows the minute timer, the other the second timer.
    expect(texts()).toEqual(["1m", "40s"]);
    expect([tickerRunning(1000), tickerRunning(60_000)]).toEqual([true, true]);

    // The second cell joins the minute timer, which last ticked 20 s ago: its age must not go back.
    vi.advanceTimersByTime(20 * s);
    expect(texts()).toEqual(["1m", "1m"]);
    expect(tickerRunning(1000)).toBe(false);
    setStamps(["2026-01-01T00:05:00Z"]);
    expect(texts()).toEqual(["0s"]);
    dispose();
    expect([tickerRunning(1000), tickerRunning(60_000), vi.getTimerCount()]).toEqual([false, false, 0]);
  });

  it("shows a muted dash without a creation time", () => {
    const host = document.createElement("div");
    const dispose = render(() => <AgeCell timestamp="" />, host);
    expect(host.textContent).toBe("-");
    dispose();
  });
});
