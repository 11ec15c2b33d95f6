import { describe, expect, it, vi } from "vitest";
import { createLimitRangeReader } from "./limitRanges";

const floor = { metadata: { name: "floor" }, spec: { limits: [{ type: "Container", min: { cpu: "200m" } }] } };

describe("LimitRange reads", () => {
  it("reads a context and namespace once", async () => {
    const list = vi.fn(async () => [floor]);
    const read = createLimitRangeReader(list);
    const [a, b] = await Promise.all([read("c", "ns"), read("c", "ns")]);
    await read("c", "other");
    expect(a).toEqual({ caps: { cpu: { min: { value: "200m", name: "floor" } }, memory: {} } });
    expect(b).toBe(a);
    expect(list.mock.calls).toEqual([
      ["c", "ns"],
      ["c", "other"],
    ]);
  });

  it("counts a failed read as no caps with its message, and reads again next time", async () => {
    const list = vi.fn().mockRejectedValueOnce({ code: 403, message: "limitranges is forbidden", log: false }).mockResolvedValueOnce([floor]);
    const read = createLimitRangeReader(list);
    const failed = await read("c", "ns");
    expect(failed.caps).toEqual({});
    expect(failed.error).toContain("limitranges is forbidden");
    expect((await read("c", "ns")).error).toBeUndefined();
  });
});
