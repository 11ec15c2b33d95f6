import { describe, expect, it } from "vitest";
import { ManualClock } from "../watch/testSupport";
import { createMetricsTimer, intervalOf, storedInterval, type Outcome } from "./timer";

function setUp(interval: number | undefined, outcomes: Outcome[] = []) {
  const clock = new ManualClock();
  const calls: number[] = [];
  const timer = createMetricsTimer({
    clock,
    interval: () => interval,
    refresh: async () => {
      calls.push(clock.now);
      return outcomes.shift() ?? "success";
    },
  });
  return { clock, calls, timer };
}

describe("metrics timer", () => {
  it("refreshes 1 s after it starts, then at the interval", async () => {
    const { clock, calls, timer } = setUp(5000);
    timer.start();
    await clock.advance(999);
    expect(calls).toEqual([]);
    await clock.advance(11_001);
    expect(calls).toEqual([1000, 6000, 11000]);
  });

  it("goes on after a partial failure and stops after a complete one until it starts again", async () => {
    const { clock, calls, timer } = setUp(5000, ["partial", "failure"]);
    timer.start();
    await clock.advance(30_000);
    expect(calls).toEqual([1000, 6000]);
    expect(clock.pending()).toBe(0);
    timer.start();
    await clock.advance(1000);
    expect(calls).toEqual([1000, 6000, 31_000]);
  });

  it("follows a refresh that came before its list connected with another after 1 s, then goes on at the interval", async () => {
    const { clock, calls, timer } = setUp(15_000, ["not-ready", "not-ready", "success"]);
    timer.start();
    await clock.advance(18_000);
    expect(calls).toEqual([1000, 2000, 3000, 18_000]);
  });

  it("schedules nothing while asleep and starts with 1 s again on waking", async () => {
    const { clock, calls, timer } = setUp(10_000);
    timer.start();
    await clock.advance(1000);
    timer.stop();
    await clock.advance(60_000);
    expect(calls).toEqual([1000]);
    timer.start();
    await clock.advance(1000);
    expect(calls).toEqual([1000, 62_000]);
  });

  it("a refresh that ends after a stop schedules nothing", async () => {
    const clock = new ManualClock();
    let finish: (o: Outcome) => void = () => {};
    const timer = createMetricsTimer({ clock, interval: () => 5000, refresh: () => new Promise<Outcome>((r) => (finish = r)) });
    timer.start();
    await clock.advance(1000);
    timer.stop();
    finish("success");
    await clock.advance(20_000);
    expect(clock.pending()).toBe(0);
  });

  it("with Disabled schedules nothing at all", async () => {
    const { clock, calls, timer } = setUp(undefined);
    timer.start();
    await clock.advance(120_000);
    expect(calls).toEqual([]);
    expect(clock.pending()).toBe(0);
  });
});

describe("intervalOf", () => {
  it.each([
    [undefined, 15_000],
    ['{"interval":"5s"}', 5000],
    ['{"interval":"10s"}', 10_000],
    ['{"interval":"30s"}', 30_000],
    ['{"interval":"60s"}', 60_000],
    ['{"interval":"Disabled"}', undefined],
    ['{"interval":"2s"}', 60_000],
    ['{"interval":5}', 60_000],
    ["not json", 60_000],
    ["null", 60_000],
  ])("%s is %s", (stored, ms) => {
    expect(intervalOf(stored)).toBe(ms);
  });
});

describe("storedInterval", () => {
  it("reads the setting each time, and the default while the store cannot be read", () => {
    let value: string | undefined = '{"interval":"30s"}';
    let ready = false;
    const storage = {
      getItem: () => {
        if (!ready) throw new Error("not ready");
        return value;
      },
      setItem: () => {},
      removeItem: () => {},
    };
    const interval = storedInterval(storage);
    expect(interval()).toBe(15_000);
    ready = true;
    expect(interval()).toBe(30_000);
    value = '{"interval":"Disabled"}';
    expect(interval()).toBeUndefined();
  });
});
