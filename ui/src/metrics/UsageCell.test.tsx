import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import type { Row } from "../watch/types";
import { NodeUsageCell, PodUsageCell } from "./UsageCell";

function shown(Cell: typeof PodUsageCell, fields: Record<string, unknown>) {
  const host = document.createElement("div");
  const row = { context: "k", name: "x", namespace: "", resourceVersion: "", creationTimestamp: "", uid: "u", labels: {}, annotations: {}, ...fields } as Row;
  const dispose = render(() => <Cell row={row} resource="cpu" />, host);
  const bar = host.querySelector("[data-testid=usage-bar]");
  const out = { text: host.textContent ?? "", color: bar?.getAttribute("data-color"), dotted: host.querySelector("[data-dotted]") !== null };
  dispose();
  return out;
}

describe("usage cells", () => {
  it.each([
    { case: "no usage", fields: { cpuRequests: 100 }, text: "-", color: undefined },
    { case: "usage without requests or limits: the number alone", fields: { cpuUsage: 250 }, text: "250m", color: undefined },
    { case: "usage under requests and limit", fields: { cpuUsage: 50, cpuRequests: 100, cpuLimits: 200 }, text: "50m", color: "primary" },
    { case: "usage above requests without a limit", fields: { cpuUsage: 150, cpuRequests: 100 }, text: "150m", color: "warning", dotted: true },
  ])("pod or controller: $case", ({ fields, text, color, dotted }) => {
    const cell = shown(PodUsageCell, fields);
    expect(cell.text).toBe(text);
    expect(cell.color).toBe(color);
    if (dotted) expect(cell.dotted).toBe(true);
  });

  it.each([
    { case: "no usage", fields: { cpuLimits: 4000 }, text: "-", color: undefined },
    { case: "no capacity: the number alone", fields: { cpuUsage: 1500 }, text: "1500m", color: undefined },
    { case: "against what it can allocate", fields: { cpuUsage: 3900, cpuLimits: 4000 }, text: "3900m", color: "error" },
  ])("node: $case", ({ fields, text, color }) => {
    const cell = shown(NodeUsageCell, fields);
    expect(cell.text).toBe(text);
    expect(cell.color).toBe(color);
  });
});
