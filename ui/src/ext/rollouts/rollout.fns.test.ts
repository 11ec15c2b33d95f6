import { describe, expect, it } from "vitest";
import { baseRow, type WatchedObject } from "../../watch";
import { analysisPhaseColors, argChip, measurementMs, metricTallies, pauseRemaining, pauseSeconds, providerDetails, providerType, remainingText, rolloutPhaseColors, rolloutWeight, stepLabel, templateChanges } from "./rollout.fns";
import { analysisRunRow, rolloutRow } from "./rollout.row";

const row = (object: WatchedObject) => rolloutRow(baseRow(object), object, undefined);

const canary = (steps: unknown[], status: Record<string, unknown>) => ({ spec: { replicas: 3, strategy: { canary: { steps } } }, status });

describe("canary weight", () => {
  const steps = [{ setWeight: 20 }, { pause: {} }, { analysis: {} }, { setWeight: 60 }];
  it.each([
    [0, "Progressing", 20],
    [2, "Paused", 20], // steps 2 and 3 set no weight: step 1's holds
    [3, "Progressing", 60],
    [9, "Healthy", 60], // past the end counts from the last step
    [2, "Degraded", undefined],
  ])("at index %d, phase %s: %s", (index, phase, weight) => {
    expect(rolloutWeight(steps, index, phase)).toBe(weight);
  });

  it("is absent without a numeric setWeight before the index", () => {
    expect(rolloutWeight([{ pause: {} }, { setWeight: "30" }, { setWeight: 50 }], 1, "Paused")).toBeUndefined();
    expect(rolloutWeight([], 0, "Healthy")).toBeUndefined();
  });
});

describe("pauses", () => {
  it.each([
    ["1h30m", 5400],
    [90, 90],
    ["90", 90],
    ["2m5s", 125],
    ["soon", 0],
    ["", 0],
    [null, 0],
  ])("%j lasts %d seconds", (duration, seconds) => {
    expect(pauseSeconds(duration)).toBe(seconds);
  });

  it.each([
    [-3, "continuing…"],
    [0, "continuing…"],
    [59, "59s remaining"],
    [60, "1m 0s remaining"],
    [3599, "59m 59s remaining"],
    [5400, "1h 30m remaining"],
  ])("%d seconds left reads %s", (seconds, textOut) => {
    expect(remainingText(seconds)).toBe(textOut);
  });

  it("counts down from the pause's start", () => {
    const start = "2026-01-01T00:00:00Z";
    expect(pauseRemaining(start, "1m", Date.parse(start) + 1000)).toBe(59);
    expect(remainingText(pauseRemaining(start, "soon", Date.parse(start)))).toBe("continuing…");
  });
});

describe("rollout rows", () => {
  it("a paused canary carries its step, weight, pause start and step duration", () => {
    const r = row(
      canary([{ setWeight: 20 }, { pause: { duration: "1m" } }, { setWeight: 50 }, { pause: {} }], {
        phase: "Paused",
        currentStepIndex: 1,
        pauseConditions: [{ reason: "CanaryPauseStep", startTime: "2026-01-01T00:00:00Z" }],
        readyReplicas: 3,
      }),
    );
    expect(r).toMatchObject({ status: "Paused", strategy: "Canary", isPaused: true, currentStepIndex: 1, totalSteps: 4, weight: 20, pauseStartTime: "2026-01-01T00:00:00Z", pauseDuration: "1m", desired: 3, ready: 3, updated: 0 });
  });

  it("reads a Paused condition as paused, a blue-green strategy, and defaults", () => {
    const r = row({ spec: { strategy: { blueGreen: { activeService: "a" } } }, status: { conditions: [{ type: "Paused", status: "True" }] } });
    expect(r).toMatchObject({ status: "", strategy: "BlueGreen", isPaused: true, desired: 1, currentStepIndex: 0, totalSteps: 0, weight: undefined });
    expect(row({ spec: { strategy: {} } }).strategy).toBe("Unknown");
    expect(row({ spec: {}, status: { conditions: [{ type: "Paused", status: "False" }] } }).isPaused).toBe(false);
  });

  it("a degraded canary has no weight", () => {
    expect(row(canary([{ setWeight: 20 }], { phase: "Degraded", currentStepIndex: 0 })).weight).toBeUndefined();
  });
});

describe("colours", () => {
  it.each([
    ["Healthy", "success"],
    ["Progressing", "warning"],
    ["Paused", "info"],
    ["Degraded", "error"],
    ["", "muted"],
  ])("rollout %s is %s", (phase, color) => expect(rolloutPhaseColors(phase)).toBe(color));

  it.each([
    ["Successful", "success"],
    ["Running", "info"],
    ["Pending", "muted"],
    ["Failed", "error"],
    ["Error", "error"],
    ["Inconclusive", "warning"],
    ["Odd", "muted"],
  ])("analysis %s is %s", (phase, color) => expect(analysisPhaseColors(phase)).toBe(color));
});

describe("steps", () => {
  it.each([
    [{ setWeight: 20 }, "Set Weight: 20%"],
    [{ pause: { duration: "30s" } }, "Pause: 30s"],
    [{ pause: { duration: 45 } }, "Pause: 45"],
    [{ pause: {} }, "Pause"],
    [{ analysis: { templates: [] } }, "Analysis"],
    [{ experiment: {} }, "Experiment"],
    [{ setHeaderRoute: { name: "beta" } }, "Set Header Route: beta"],
    [{ setMirrorRoute: {} }, "Unknown Step"],
  ])("%j is labelled %s", (step, label) => expect(stepLabel(step)).toBe(label));
});

describe("analysis", () => {
  const run = {
    spec: {
      metrics: [
        { name: "ok", count: 3, failureLimit: 1 },
        { name: "even", count: 5, failureLimit: 5 },
        { name: "over", count: 1, failureLimit: 4 },
        { name: "part", count: 4 },
        { name: "none", count: 2 },
      ],
    },
    status: {
      phase: "Running",
      metricResults: [
        { name: "ok", phase: "Successful", successful: 2 },
        { name: "even", phase: "Running", successful: 0 },
        { name: "over", phase: "Failed", successful: 0 },
        { name: "part", phase: "Inconclusive", successful: 1 },
        { name: "none", phase: "Error" },
        { phase: "Running", successful: 0 },
      ],
    },
  };

  it("tallies each result against count less failure limit, never below 0", () => {
    expect(metricTallies(run).map((t) => [t.name, t.successful, t.expected, t.color])).toEqual([
      ["ok", 2, 2, "success"],
      ["even", 0, 0, "muted"],
      ["over", 0, 0, "muted"],
      ["part", 1, 4, "warning"],
      ["none", 0, 2, "error"],
      ["Unnamed metric", 0, 0, "muted"],
    ]);
  });

  it("rows count results by outcome and default to Pending", () => {
    expect(analysisRunRow(baseRow(run), run, undefined)).toMatchObject({ status: "Running", metricsCount: 5, successCount: 1, failureCount: 2, inconclusiveCount: 1 });
    expect(analysisRunRow(baseRow({}), {}, undefined)).toMatchObject({ status: "Pending", metricsCount: 0, successCount: 0 });
  });
});

describe("template changes", () => {
  it("names each differing leaf by its path", () => {
    const stable = { containers: [{ name: "app", image: "demo:blue", ports: [{ containerPort: 8080 }] }], nodeSelector: { zone: "a" } };
    const canaryTemplate = { containers: [{ name: "app", image: "demo:yellow", ports: [{ containerPort: 8080 }] }, { name: "side", image: "s:1" }], terminationGracePeriodSeconds: 5, nodeSelector: { zone: "a" } };
    expect(templateChanges(stable, canaryTemplate)).toEqual([
      { path: "containers[0].image", before: "demo:blue", after: "demo:yellow" },
      { path: "containers[1]", before: "", after: '{"name":"side","image":"s:1"}' },
      { path: "terminationGracePeriodSeconds", before: "", after: "5" },
    ]);
  });

  it("finds nothing between equal templates and compares a changed type as a leaf", () => {
    expect(templateChanges({ a: [1, { b: true }] }, { a: [1, { b: true }] })).toEqual([]);
    expect(templateChanges({ a: { b: 1 } }, { a: [1] })).toEqual([{ path: "a", before: '{"b":1}', after: "[1]" }]);
  });
});

describe("metric cards", () => {
  it.each([
    [{ prometheus: { query: "up" } }, "Prometheus", [{ label: "Query", value: "up" }]],
    [{ web: { url: "http://svc/health", jsonPath: "{$.ok}" } }, "Web", [{ label: "", value: "GET http://svc/health" }, { label: "", value: "JSONPath: {$.ok}" }]],
    [{ web: { method: "POST", url: "http://svc" } }, "Web", [{ label: "", value: "POST http://svc" }]],
    [{ job: {} }, "Job", []],
    [undefined, "Unknown", []],
  ])("%j is a %s metric", (provider, type, details) => {
    expect(providerType(provider)).toBe(type);
    expect(providerDetails(provider)).toEqual(details);
  });

  it("shows arguments and measurement durations", () => {
    expect([{ name: "service", value: "web" }, { name: "count", value: 3 }, { name: "host" }].map(argChip)).toEqual(["service = web", "count = 3", "host"]);
    expect(measurementMs({ startedAt: "2026-01-01T00:00:00Z", finishedAt: "2026-01-01T00:00:01.250Z" })).toBe(1250);
    expect(measurementMs({ startedAt: "2026-01-01T00:00:00Z" })).toBeUndefined();
  });
});
