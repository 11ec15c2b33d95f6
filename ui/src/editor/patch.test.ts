import { describe, expect, it } from "vitest";
import { applyPatch, buildPatch, PATCH_BUILDERS, PATCH_MISMATCH, type PatchBuilder } from "./patch";
import { parseYaml, toYaml } from "./yamlText";

const deployment = {
  apiVersion: "apps/v1",
  kind: "Deployment",
  metadata: { name: "web", labels: { app: "web" } },
  spec: { replicas: 3, args: ["a", "b", "c"], ports: [{ name: "http", port: 80 }, { name: "grpc", port: 90 }] },
};

function edited(change: (d: typeof deployment) => unknown): unknown {
  const copy = structuredClone(deployment);
  const out = change(copy);
  return out === undefined ? copy : out;
}

describe("buildPatch", () => {
  const cases: { name: string; value: unknown; ops: unknown[] | "moves" }[] = [
    { name: "scalar changed", value: edited((d) => void (d.spec.replicas = 5)), ops: [{ op: "replace", path: "/spec/replicas", value: 5 }] },
    {
      name: "member added",
      value: edited((d) => void ((d.metadata.labels as Record<string, string>).tier = "front")),
      ops: [{ op: "add", path: "/metadata/labels/tier", value: "front" }],
    },
    {
      name: "member removed",
      value: edited((d) => void delete (d.metadata as { labels?: unknown }).labels),
      ops: [{ op: "remove", path: "/metadata/labels" }],
    },
    { name: "removal inside a list", value: edited((d) => void d.spec.args.splice(1, 1)), ops: [{ op: "remove", path: "/spec/args/1" }] },
    { name: "reorder", value: edited((d) => void d.spec.ports.reverse()), ops: "moves" },
    { name: "document replaced by a scalar", value: 42, ops: [{ op: "replace", path: "", value: 42 }] },
    { name: "revert", value: edited(() => undefined), ops: [] },
  ];
  it.each(cases)("$name", ({ value, ops }) => {
    const result = buildPatch(deployment, value);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    if (ops === "moves") expect(result.ops.some((o) => o.op === "move")).toBe(true);
    else expect(result.ops).toEqual(ops);
    expect(applyPatch(deployment, result.ops)).toEqual(value);
  });

  it("builds the patch again when the first one does not give the edited value", () => {
    const wrong: PatchBuilder = () => [{ op: "move", from: "/spec/args/0", path: "/spec/args/2" }];
    const value = edited((d) => void (d.spec.replicas = 5));
    const result = buildPatch(deployment, value, [wrong, PATCH_BUILDERS[1]]);
    expect(result).toEqual({ ok: true, ops: [{ op: "replace", path: "/spec/replicas", value: 5 }] });
  });

  it("refuses a patch that no builder gets right", () => {
    const wrong: PatchBuilder = () => [{ op: "replace", path: "/spec/replicas", value: 4 }];
    expect(buildPatch(deployment, edited((d) => void (d.spec.replicas = 5)), [wrong, wrong])).toEqual({ ok: false, error: PATCH_MISMATCH });
  });
});

describe("the YAML text", () => {
  // Scalars that a 1.1 reader takes for something else stay what they are.
  it.each(["yes", "no", "on", "0755", "1e3", "2001-12-14", "2001-12-14T21:59:43.10-05:00", "1_000", "~", "null", "0x1F"])(
    "the string %s survives printing and reading",
    (text) => {
      const base = { metadata: { annotations: { a: text } } };
      const parsed = parseYaml(toYaml(base));
      expect(parsed).toEqual({ ok: true, value: base });
      expect(buildPatch(base, (parsed as { value: unknown }).value)).toEqual({ ok: true, ops: [] });
    },
  );

  it("reads timestamps and binary scalars as text", () => {
    const parsed = parseYaml("when: 2001-12-14t21:59:43.10-05:00\nday: 2002-12-14\ndata: !!binary aGVsbG8=\n");
    expect(parsed).toEqual({ ok: true, value: { when: "2001-12-14t21:59:43.10-05:00", day: "2002-12-14", data: "aGVsbG8=" } });
  });

  it("reads 1.1 booleans and octals as the values they are", () => {
    expect(parseYaml("a: yes\nb: 0755\nc: off\n")).toEqual({ ok: true, value: { a: true, b: 493, c: false } });
  });

  it("reports a parse error as text", () => {
    const parsed = parseYaml("a: [");
    expect(parsed.ok).toBe(false);
    expect(typeof (parsed as { error: string }).error).toBe("string");
  });
});
