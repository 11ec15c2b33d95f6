import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";

const logged: string[] = [];
vi.mock("../command/logging", () => ({ logError: (m: string) => logged.push(m), logInfo: () => {} }));

import { keys } from "../state/keys";
import { descriptorOf } from "./descriptors";
import { createCustomResources } from "./useCustomResources";

const entry = (kind: string) => ({ version: "v1", kind, scope: "Namespaced", name: `${kind.toLowerCase()}s.example.com`, columns: [] });

function memory(initial: Record<string, string>) {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), removeItem: (k: string) => void data.delete(k) };
}

describe("the custom kinds of the selected contexts", () => {
  it("shows the stored kinds at once, keeps them for a context whose call fails, stores what answered", async () => {
    const storage = memory({
      [keys.contextCrds("down")]: JSON.stringify({ "example.com": [entry("Widget")] }),
      [keys.contextCrds("broken")]: "{not json",
    });
    const answers: Record<string, () => Promise<unknown>> = {
      down: () => Promise.reject({ code: 503, message: "the server is unavailable" }),
      up: () => Promise.resolve({ "example.com": [entry("Gadget")] }),
      broken: () => Promise.resolve({ "other.io": [entry("Thing")] }),
    };
    const custom = createRoot(() => createCustomResources(() => ["down", "up", "broken"], { storage, listCrds: (c) => answers[c]() }));
    expect(custom.loading()).toBe(true);
    expect(custom.customApiGroups()["example.com"].map((k) => k.kind)).toEqual(["Widget"]);
    expect(storage.data.has(keys.contextCrds("broken"))).toBe(false);
    await vi.waitFor(() => expect(custom.loading()).toBe(false));
    expect(custom.customApiGroups()["example.com"].map((k) => `${k.kind}@${k.context}`)).toEqual(["Gadget@up", "Widget@down"]);
    expect(custom.getCustomResource("other.io", "v1", "Thing")?.context).toBe("broken");
    expect(storage.data.get(keys.contextCrds("down"))).toBe(JSON.stringify({ "example.com": [entry("Widget")] }));
    expect(JSON.parse(storage.data.get(keys.contextCrds("up"))!)).toEqual({ "example.com": [entry("Gadget")] });
    expect(logged.filter((m) => m.startsWith("failed to fetch CRDs: "))).toHaveLength(1);
    expect(descriptorOf("example.com/v1", "Gadget")?.kind).toBe("Gadget");
  });
});
