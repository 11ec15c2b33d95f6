import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify } from "../../command/notify";
import { setTransport } from "../../ipc";
import { FakeTransport } from "../../ipc/fakeTransport";
import { settle } from "../../watch/testSupport";
import { CanarySteps } from "./CanarySteps";

const rollout = { context: "c1", apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", namespace: "shop", name: "canary" };
const steps = [{ setWeight: 20 }, { pause: {} }, { setWeight: 60 }, { pause: { duration: "1m" } }];
const START = Date.parse("2026-01-01T00:00:00Z");

let fake: FakeTransport;
let host: HTMLElement;
let dispose: (() => void) | undefined;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
});
afterEach(() => {
  dispose?.();
  dispose = undefined;
  host.remove();
  for (const n of notify.items()) notify.dismiss(n.key);
  setTransport(undefined);
  vi.useRealTimers();
});

const show = (status: Record<string, unknown>) => (dispose = render(() => <CanarySteps rollout={rollout} steps={steps} status={status} />, host));
const states = () => [...host.querySelectorAll("li")].map((li) => li.dataset.stepState);
const link = () => host.querySelector<HTMLButtonElement>("[data-testid=promote-link]");
const paused = (index: number) => ({ phase: "Paused", currentStepIndex: index, pauseConditions: [{ startTime: new Date(START).toISOString() }] });

describe("canary steps", () => {
  it.each([
    ["paused at a manual pause", paused(1), ["done", "current", "pending", "pending"]],
    ["degraded", { ...paused(1), phase: "Degraded" }, ["done", "pending", "pending", "pending"]],
  ])("%s: steps done and current", (_, status, expected) => {
    show(status);
    expect(states()).toEqual(expected);
    expect(host.textContent).toContain("Set Weight: 20%");
  });

  it("counts a timed pause down each second", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(START + 1000);
    show(paused(3));
    expect(host.querySelector("[data-testid=pause-remaining]")?.textContent).toBe("59s remaining");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.querySelector("[data-testid=pause-remaining]")?.textContent).toBe("continuing…");
  });

  it("promotes from the current pause, says so, and offers Promote again", async () => {
    let answer!: () => void;
    fake.answers.argo_rollout_promote = () => new Promise<void>((r) => (answer = r));
    show(paused(1));
    expect(host.querySelector("[data-testid=awaiting-promotion]")?.textContent).toMatch(/^Awaiting promotion \(/);
    link()!.click();
    expect(link()!.textContent).toBe("Promoting...");
    await settle();
    answer();
    await vi.waitFor(() => expect(link()!.textContent).toBe("Promote"));
    expect(fake.called("argo_rollout_promote")).toEqual([{ context: "c1", namespace: "shop", name: "canary" }]);
    expect(notify.items().map((n) => `${n.title}|${n.description}`)).toEqual(["Rollout Promoted|Rollout 'shop/canary' promoted."]);
  });

  it("leaves a refused promotion to the window's handler and offers Promote again", async () => {
    const saved = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    const reasons: unknown[] = [];
    process.on("unhandledRejection", (r) => reasons.push(r));
    try {
      fake.answers.argo_rollout_promote = () => {
        throw { code: 0, message: "kubectl error: not paused (code 1)", log: false };
      };
      show(paused(1));
      link()!.click();
      await vi.waitFor(() => expect(reasons).toHaveLength(1));
      expect(link()!.textContent).toBe("Promote");
      expect(notify.items().filter((n) => !n.leaving)).toEqual([]);
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const l of saved) process.on("unhandledRejection", l);
    }
  });

  it("offers no Promote where the current step is not a pause", () => {
    show({ phase: "Progressing", currentStepIndex: 2 });
    expect(link()).toBeNull();
  });
});
