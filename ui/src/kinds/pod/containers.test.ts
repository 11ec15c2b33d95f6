import { describe, expect, it } from "vitest";
import { findContainer, podTabs, restartReason, statusWords } from "./containers";

const named = (...names: string[]) => names.map((name) => ({ name }));

describe("pod page tabs", () => {
  it.each([
    ["three containers stay loose", { containers: named("a", "b", "c") }, ["Overview", "a", "b", "c", "Logs", "YAML", "Events"]],
    [
      "a sidecar makes four: one drop-down",
      { initContainers: [{ name: "side", restartPolicy: "Always" }, { name: "setup" }], containers: named("a", "b", "c") },
      ["Overview", { label: "Containers", options: ["side", "a", "b", "c"] }, "Logs", "YAML", "Events"],
    ],
    ["a plain init container has no tab", { initContainers: named("setup"), containers: named("a") }, ["Overview", "a", "Logs", "YAML", "Events"]],
  ])("%s", (_, spec, tabs) => expect(podTabs({ spec })).toEqual(tabs));
});

describe("container status words", () => {
  const pod = {
    spec: { containers: named("app", "done"), initContainers: named("setup") },
    status: {
      containerStatuses: [
        { name: "app", started: false, ready: false, state: { running: {} }, lastState: { terminated: { reason: "OOMKilled", exitCode: 137, signal: 9 } } },
        { name: "done", state: { terminated: { reason: "Completed" } } },
      ],
      initContainerStatuses: [{ name: "setup", state: { terminated: { reason: "Completed" } } }],
    },
  };
  it("says started and ready only for a regular container that has not completed", () => {
    expect(statusWords(findContainer(pod, "app")!)).toEqual({ state: "Running", started: false, ready: false });
    expect(statusWords(findContainer(pod, "done")!)).toEqual({ state: "Completed" });
    expect(statusWords(findContainer(pod, "setup")!)).toEqual({ state: "Completed" });
  });
  it("reads the restart reason with exit code and signal", () => {
    expect(restartReason(findContainer(pod, "app")!)).toBe("OOMKilled (137) (9)");
    expect(restartReason(findContainer(pod, "done")!)).toBeUndefined();
  });
});
