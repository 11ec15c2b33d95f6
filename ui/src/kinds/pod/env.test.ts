import { describe, expect, it } from "vitest";
import { decodeSecret, resolveEnv, type ObjectRequest } from "./env";

const notFound = (r: ObjectRequest) => ({ code: 404, message: `Resource ${r.namespace}/${r.name} (${r.kind}) not found`, log: false });

// A namespace with one ConfigMap "cfg" and one Secret "sec"; anything else is a 404.
function fakeGetResource() {
  const calls: ObjectRequest[] = [];
  const objects: Record<string, unknown> = {
    "ConfigMap/cfg": { data: { MODE: "fast", EMPTY: "" } },
    "Secret/sec": { data: { TOKEN: btoa("hunter2") } },
  };
  const get = (r: ObjectRequest) => {
    calls.push(r);
    if (r.name === "broken") return Promise.reject(new Error("connection refused"));
    if (r.name === "odd") return Promise.reject("nothing useful");
    const o = objects[`${r.kind}/${r.name}`];
    return o ? Promise.resolve(o) : Promise.reject(notFound(r));
  };
  return { calls, get };
}

const pod = (container: Record<string, unknown>, more: Record<string, unknown> = {}) => ({
  metadata: { name: "p", namespace: "default", labels: { app: "web" } },
  spec: { containers: [{ name: "app", resources: { limits: { memory: "512Mi", cpu: "500m" }, requests: { cpu: "250m" } }, ...container }], ...more },
  status: { podIP: "10.1.2.3" },
});

describe("environment of a container", () => {
  it("resolves envFrom and env together, env winning, sorted, each object fetched once", async () => {
    const f = fakeGetResource();
    const env = await resolveEnv(
      pod({
        envFrom: [{ configMapRef: { name: "cfg" }, prefix: "CFG_" }, { secretRef: { name: "sec" } }],
        env: [
          { name: "CFG_MODE", value: "slow" },
          { name: "KEY", valueFrom: { configMapKeyRef: { name: "cfg", key: "MODE" } } },
          { name: "MISSING_KEY", valueFrom: { configMapKeyRef: { name: "cfg", key: "nope" } } },
          { name: "POD_IP", valueFrom: { fieldRef: { fieldPath: "status.podIP" } } },
          { name: "APP", valueFrom: { fieldRef: { fieldPath: "metadata.labels['app']" } } },
          { name: "PLAIN", value: "x" },
        ],
      }),
      "app",
      "ctx",
      f.get,
    );
    expect(env.failures).toEqual([]);
    expect(env.vars.map((v) => [v.name, v.value])).toEqual([
      ["APP", "web"],
      ["CFG_EMPTY", ""],
      ["CFG_MODE", "slow"],
      ["KEY", "fast"],
      ["MISSING_KEY", ""],
      ["PLAIN", "x"],
      ["POD_IP", "10.1.2.3"],
      ["TOKEN", btoa("hunter2")],
    ]);
    expect(env.vars.find((v) => v.name === "TOKEN")).toMatchObject({ secret: true, source: { type: "object", kind: "Secret", name: "sec", key: "TOKEN" } });
    expect(f.calls.map((c) => `${c.kind}/${c.name}`).sort()).toEqual(["ConfigMap/cfg", "Secret/sec"]);
    expect(f.calls[0]).toMatchObject({ context: "ctx", namespace: "default", apiVersion: "v1" });
  });

  it("leaves optional missing references out and lists every other failure once", async () => {
    const f = fakeGetResource();
    const env = await resolveEnv(
      pod({
        envFrom: [{ secretRef: { name: "gone", optional: true } }, { configMapRef: { name: "absent" } }, { configMapRef: { name: "broken" } }],
        env: [
          { name: "OPT", valueFrom: { secretKeyRef: { name: "gone", key: "k", optional: true } } },
          { name: "OPT_EMPTY", valueFrom: { configMapKeyRef: { name: "cfg", key: "EMPTY", optional: true } } },
          { name: "REQ", valueFrom: { configMapKeyRef: { name: "absent", key: "k" } } },
          { name: "ODD", valueFrom: { configMapKeyRef: { name: "odd", key: "k" } } },
          { name: "OPT_ABSENT", valueFrom: { configMapKeyRef: { name: "absent", key: "k", optional: true } } },
        ],
      }),
      "app",
      "ctx",
      f.get,
    );
    expect(env.vars.map((v) => v.name)).toEqual(["ODD", "REQ"]);
    expect(f.calls.filter((c) => c.name === "absent")).toHaveLength(1);
    expect(env.failures).toEqual(["Resource default/absent (ConfigMap) not found", "connection refused", "Unknown error"]);
  });

  it.each([
    [{ resource: "limits.memory", divisor: "1Mi" }, "512"],
    [{ resource: "limits.memory" }, "536870912"],
    [{ resource: "limits.memory", divisor: "0" }, "536870912"],
    [{ resource: "limits.cpu" }, "1"],
    [{ resource: "limits.cpu", divisor: "1m" }, "500"],
    [{ resource: "requests.cpu", divisor: "100m" }, "3"],
    [{ resource: "limits.memory", divisor: "1G" }, "1"],
    [{ resource: "requests.memory" }, ""],
    [{ resource: "limits.memory", containerName: "side", divisor: "1Ki" }, "1"],
  ])("resourceFieldRef %j reads %s", async (ref, value) => {
    const env = await resolveEnv(
      pod({ env: [{ name: "V", valueFrom: { resourceFieldRef: ref } }] }, { initContainers: [{ name: "side", restartPolicy: "Always", resources: { limits: { memory: "1" } } }] }),
      "app",
      "ctx",
      fakeGetResource().get,
    );
    expect(env.failures).toEqual([]);
    expect(env.vars[0].value).toBe(value);
  });

  it.each([
    [{ resource: "limitsmemory" }, 'Invalid resourceFieldRef resource format for env var "V": "limitsmemory" (expected "requests.<field>" or "limits.<field>")'],
    [{ resource: "usage.memory" }, 'Unsupported resourceFieldRef resource type for env var "V": "usage"'],
    [{ resource: "limits.memory", containerName: "nope" }, 'Container "nope" not found when resolving resourceFieldRef for env var "V"'],
    [{ resource: "limits.odd" }, 'Unsupported resourceFieldRef quantity for env var "V": "lots"'],
    [{ resource: "limits.memory", divisor: "1Q" }, 'Unsupported resourceFieldRef divisor for env var "V": "1Q"'],
  ])("resourceFieldRef %j fails with its text", async (ref, failure) => {
    const env = await resolveEnv(
      pod({ env: [{ name: "V", valueFrom: { resourceFieldRef: ref } }], resources: { limits: { memory: "1Gi", odd: "lots" } } }),
      "app",
      "ctx",
      fakeGetResource().get,
    );
    expect(env).toEqual({ vars: [], failures: [failure] });
  });

  it("reads a field path without evaluating it as a script", async () => {
    const env = await resolveEnv(
      pod({ env: [{ name: "X", valueFrom: { fieldRef: { fieldPath: "metadata.labels[?(@ && (globalThis.hit = 1))]" } } }] }),
      "app",
      "ctx",
      fakeGetResource().get,
    );
    expect(env.vars[0].value).toBe("");
    expect((globalThis as Record<string, unknown>).hit).toBeUndefined();
  });
});

describe("secrets", () => {
  it("decodes a Secret value as UTF-8", () => expect(decodeSecret(btoa("h\xc3\xa9"))).toBe("hé"));
});
