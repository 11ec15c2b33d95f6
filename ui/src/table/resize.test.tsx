import { render } from "solid-js/web";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Table } from "./Table";

afterEach(() => vi.restoreAllMocks());

describe("header resize", () => {
  it("follows the drag within 5 to 60 rem, reports once at the end and swallows the click right after", () => {
    let now = 1000;
    vi.spyOn(performance, "now").mockImplementation(() => now);
    const host = document.body.appendChild(document.createElement("div"));
    const resized: [string, string][] = [];
    const sorted: string[] = [];
    const dispose = render(
      () => (
        <Table
          columns={[{ key: "name", def: { title: "Name" }, width: "10rem" }]}
          rows={[]}
          sort={{ by: "name", dir: "asc" }}
          onSort={(k) => sorted.push(k)}
          onResize={(k, w) => resized.push([k, w])}
        />
      ),
      host,
    );
    const header = host.querySelector<HTMLElement>("[role=columnheader]")!;
    const handle = header.querySelector<HTMLElement>("[data-testid=resize-handle]")!;
    const mouse = (type: string, x: number) => new MouseEvent(type, { clientX: x, bubbles: true });
    handle.dispatchEvent(mouse("mousedown", 100));
    document.dispatchEvent(mouse("mousemove", 100 + 16 * 100)); // far past 60 rem
    expect(header.style.width).toBe("60rem");
    document.dispatchEvent(mouse("mousemove", -5000));
    expect(header.style.width).toBe("5rem");
    expect(resized).toEqual([]);
    document.dispatchEvent(mouse("mouseup", -5000));
    expect(resized).toEqual([["name", "5rem"]]);

    now += 50;
    header.click();
    expect(sorted).toEqual([]);
    now += 100;
    header.click();
    expect(sorted).toEqual(["name"]);
    dispose();
    host.remove();
  });
});
