import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { identityConverter, registerRowConverter } from "./converters";
import { provideMetricsRefreshers } from "./metrics";
import { settle, watchTestBed } from "./testSupport";
import { useResourceList } from "./useResourceList";
import { useResourceObject } from "./useResourceObject";

registerRowConverter("v1", "Pod", identityConverter);

const bed = watchTestBed();

describe("the refreshers the application provides", () => {
  it("serve the lists and pages of metrics kinds whose caller passes none", async () => {
    const calls: unknown[] = [];
    provideMetricsRefreshers({
      list: async (request, options) => void calls.push(["list", request.kind, request.namespaces, options]),
      object: async (request, options) => void calls.push(["object", request.ref.name, options]),
    });
    const ref = { context: "east", apiVersion: "v1", kind: "Pod", namespace: "team-a", name: "web" };
    const [list, page] = createRoot((d) => {
      bed.mounted.push(d);
      const options = { deps: bed.fake.deps(), cache: bed.cache };
      return [useResourceList("v1", "Pod", {}, { contexts: () => ["east"], namespaces: () => ["team-a"], ...options }), useResourceObject(() => ref, options)] as const;
    });
    await settle();
    await list.refreshMetrics!({ manualRefresh: true });
    await page.refreshMetrics!({ manualRefresh: false });
    expect(calls).toEqual([
      ["list", "Pod", ["team-a"], { manualRefresh: true }],
      ["object", "web", { manualRefresh: false }],
    ]);
  });
});
