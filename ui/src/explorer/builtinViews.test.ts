import { describe, expect, it } from "vitest";
import { DEDICATED_KINDS, VIEW_TABLE } from "../routes/viewTable";
import { viewComponent } from "../tabs/views";
import { rowConverter } from "../watch/converters";
import { registerBuiltinViews } from "./builtinViews";

// The extensions' kinds close the table of dedicated kinds; the scale dialog
// reads autoscaler rows on any page.
const extensionKinds = DEDICATED_KINDS.slice(DEDICATED_KINDS.findIndex((k) => k.kind === "Certificate"));
const convertedAtStart = [{ apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler" }, ...extensionKinds];
const converts = ({ apiVersion, kind }: { apiVersion: string; kind: string }) => {
  try {
    rowConverter(apiVersion, kind);
    return true;
  } catch {
    return false;
  }
};

describe("the built-in views", () => {
  it("register when the explorer asks, then give every view of the route table and the rows of every extension kind", () => {
    expect(extensionKinds.map((k) => k.kind)).toContain("HelmRelease");
    expect(VIEW_TABLE.filter((v) => viewComponent(v.view)).map((v) => v.view)).toEqual([]);
    expect(extensionKinds.filter(converts)).toEqual([]);

    registerBuiltinViews();
    registerBuiltinViews();
    expect(VIEW_TABLE.filter((v) => !viewComponent(v.view)).map((v) => v.view)).toEqual([]);
    expect(convertedAtStart.filter((k) => !converts(k)).map((k) => k.kind)).toEqual([]);
  });
});
