import { describe, expect, it } from "vitest";
import { baseRow } from "../watch";
import type { WatchedObject } from "../watch";
import { nodeRow, nodeStatusColors } from "./node/row";
import { namespaceRow, namespaceStatusColors } from "./namespace/row";

const convert = (row: typeof namespaceRow, object: WatchedObject) => row(baseRow(object), object, undefined).status;

describe("Namespace and Node status", () => {
  it.each([
    [{ status: { phase: "Active" } }, "Active", "success"],
    [{ metadata: { deletionTimestamp: "2024-01-01T00:00:00Z" }, status: { phase: "Active" } }, "Terminating", "info"],
    [{ status: { phase: "Pending" } }, "Pending", "warning"],
    [{}, "Unknown", "warning"],
    [{ status: { phase: 3 } }, "Unknown", "warning"],
  ])("namespace %j is %s (%s)", (object, status, color) => {
    expect(convert(namespaceRow, object as WatchedObject)).toBe(status);
    expect(namespaceStatusColors(status)).toBe(color);
  });

  it.each([
    [{ status: { conditions: [{ type: "MemoryPressure", status: "False" }, { type: "Ready", status: "True" }] } }, "Ready", "success"],
    [{ status: { conditions: [{ type: "Ready", status: "Unknown" }] } }, "Not Ready", "error"],
    [{ metadata: { deletionTimestamp: "x" }, status: { conditions: [{ type: "Ready", status: "True" }] } }, "Terminating", "info"],
    [{}, "Not Ready", "error"],
  ])("node %j is %s (%s)", (object, status, color) => {
    expect(convert(nodeRow, object as WatchedObject)).toBe(status);
    expect(nodeStatusColors(status)).toBe(color);
  });
});
