import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { DescriptorCell } from "./DescriptorCell";

function shown(type: string, value: unknown): { text: string; html: string } {
  const host = document.createElement("div");
  const dispose = render(() => <DescriptorCell type={type} value={value} />, host);
  const out = { text: host.textContent ?? "", html: host.innerHTML };
  dispose();
  return out;
}

describe("a printer column's cell", () => {
  it.each([
    ["boolean", true, "Yes"],
    ["boolean", "false", "No"],
    ["string", undefined, "-"],
    ["list", "", "-"],
    ["string", null, ""],
    ["integer", 3, "3"],
    ["string", "Running", "Running"],
  ])("%s %j shows %j", (type, value, text) => {
    expect(shown(type, value).text).toBe(text);
  });

  it("shows markup in a value as text", () => {
    const { text, html } = shown("string", '<img src=x onerror="document.title=1">');
    expect(text).toBe('<img src=x onerror="document.title=1">');
    expect(html).not.toContain("<img");
  });
});
