import { describe, expect, it } from "vitest";
import { isObjectName } from "./objectName";

describe("object names from cluster data", () => {
  it.each([
    ["vault", true],
    ["db-creds.v2", true],
    ["a".repeat(253), true],
    ["a".repeat(254), false],
    ["", false],
    ["Vault", false],
    ["-vault", false],
    ["vault-", false],
    ["../../v1/Secret/x", false],
    ["a/b", false],
    ["a b", false],
    ["a..b", false],
  ])("%j is a name: %s", (name, valid) => expect(isObjectName(name)).toBe(valid));
});
