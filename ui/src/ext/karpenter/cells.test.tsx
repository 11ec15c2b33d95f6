import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { ClaimAllocation } from "./cells";

const shown = (requests: number, allocatable: number | undefined) => {
  const host = document.createElement("div");
  const dispose = render(() => <ClaimAllocation requests={requests} allocatable={allocatable} resource="cpu" />, host);
  const text = host.textContent ?? "";
  dispose();
  return text;
};

describe("claim allocation", () => {
  it.each([
    ["requests against allocatable", 500, 2000, "25%"],
    ["no requests", 0, 2000, "-"],
    // A claim still being launched reports nothing to allocate: no percentage of a made-up total.
    ["no allocatable: the requests alone", 1500, undefined, "1.5"],
    ["allocatable of 0 counts as none", 1500, 0, "1.5"],
    ["neither", 0, undefined, "-"],
  ])("%s", (_, requests, allocatable, text) => expect(shown(requests, allocatable)).toBe(text));
});
