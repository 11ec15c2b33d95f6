import { describe, expect, it } from "vitest";
import { plural } from "./plural";

describe("counts", () => {
  it.each([
    ["context", 1, "context"],
    ["context", 0, "contexts"],
    ["file", 2, "files"],
    ["policy", 2, "policies"],
    ["key", 2, "keys"],
    ["Ingress", 2, "Ingresses"],
    ["leaf", 2, "leaves"],
  ])("plural of %s for %d is %s", (word, n, out) => expect(plural(word, n)).toBe(out));
});
