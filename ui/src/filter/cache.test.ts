import { describe, expect, it } from "vitest";
import { createFilterCache, matchRow, parseFilter } from ".";
import type { Filter } from ".";

describe("createFilterCache", () => {
  it("matches a row again only when the query or its searched values change", () => {
    const computed: string[] = [];
    const cache = createFilterCache((filter: Filter, text: string) => {
      computed.push(text);
      return matchRow(filter, text);
    });
    const web = parseFilter("web");
    expect(cache.matches(web, "a", ["a", "web-1"])).toBe(true);
    expect(cache.matches(web, "b", ["b", "db-1"])).toBe(false);
    expect(computed).toHaveLength(2);

    // Same values (a new array, as a new row object would give): from the cache.
    expect(cache.matches(web, "a", ["a", "web-1"])).toBe(true);
    expect(cache.matches(parseFilter("  web "), "b", ["b", "db-1"])).toBe(false);
    expect(computed).toHaveLength(2);

    // One row changed: only it is matched again.
    expect(cache.matches(web, "b", ["b", "web-2"])).toBe(true);
    expect(cache.matches(web, "a", ["a", "web-1"])).toBe(true);
    expect(computed).toEqual(["a\nweb-1", "b\ndb-1", "b\nweb-2"]);

    // A new query matches every row again.
    expect(cache.matches(parseFilter("db"), "a", ["a", "web-1"])).toBe(false);
    expect(computed).toHaveLength(4);

    cache.retain(["b"]);
    expect(cache.size).toBe(1);
  });
});
