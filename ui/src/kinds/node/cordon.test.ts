import { describe, expect, it } from "vitest";
import { setUnschedulable } from "./cordon";

describe("setUnschedulable", () => {
  it("patches every node in turn, a failure noticed on its own and the rest still patched", async () => {
    const calls: Record<string, unknown>[] = [];
    const notices: string[] = [];
    await setUnschedulable(
      ["a", "b", "c"].map((name) => ({ context: "k", apiVersion: "v1", kind: "Node", name })),
      true,
      {
        invoke: async (command, args) => {
          calls.push({ command, ...args });
          if (args.name === "b") throw { code: 403, message: "forbidden" };
        },
        success: (title, text) => notices.push(`${title} ${text}`),
        failure: (title, text) => notices.push(`${title}: ${text}`),
      },
    );
    expect(calls.map((c) => c.name)).toEqual(["a", "b", "c"]);
    expect(calls[0]).toEqual({ command: "patch_resource", context: "k", apiVersion: "v1", kind: "Node", namespace: "", name: "a", strategy: "merge", body: '{"spec":{"unschedulable":true}}' });
    expect(notices).toEqual(["Success! Node a was cordoned.", "Failed to cordon b: 403: forbidden", "Success! Node c was cordoned."]);
  });
});
