import { describe, expect, it } from "vitest";
// Imported first on purpose: the shared columns must load before anything has
// loaded the explorer (a kind's list module builds its columns when it loads).
import { sharedColumns } from "./sharedColumns";

describe("shared columns", () => {
  it("load before the explorer and its views", () => {
    expect(Object.keys(sharedColumns({ apiVersion: "v1", kind: "ServiceAccount" }))).toEqual(["context", "namespace", "name", "creationTimestamp"]);
  });
});
