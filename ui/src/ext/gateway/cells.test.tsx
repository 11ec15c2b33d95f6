import { render } from "solid-js/web";
import { describe, expect, it } from "vitest";
import { TabsContext, windowTabStore } from "../../tabs/tabsContext";
import { baseRow, type WatchedObject } from "../../watch";
import { RulesCell } from "./cells";
import { routeRow } from "./rows";

const draw = (kind: "HTTPRoute" | "TCPRoute", spec: object) => {
  const object = { metadata: { name: "r", namespace: "apps" }, spec } as unknown as WatchedObject;
  const row = routeRow(kind)(baseRow(object), object, undefined);
  const host = document.body.appendChild(document.createElement("div"));
  const dispose = render(() => <TabsContext.Provider value={windowTabStore()}>{<RulesCell kind={kind} row={row} />}</TabsContext.Provider>, host);
  const links = [...host.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
  const text = host.textContent;
  const cell = host.querySelector<HTMLElement>("[data-testid=cell-lines]");
  cell?.dispatchEvent(new MouseEvent("mouseenter"));
  const lines = [...(cell?.children ?? [])].map((l) => l.textContent);
  const title = cell?.title;
  dispose();
  host.remove();
  return { links, text, lines, title };
};

describe("rules cells", () => {
  it("links open addresses and Services with valid names only; weights other than 1; a rule without backends", () => {
    const { links, text, lines, title } = draw("HTTPRoute", {
      hostnames: ["a.example.com", "*.example.com"],
      rules: [
        { matches: [{ path: { value: "/x" } }], backendRefs: [{ name: "web", port: 80, weight: 2 }, { name: "Bad_Name", port: 80 }, { name: "one", weight: 1 }] },
        { matches: [{ path: { type: "RegularExpression", value: "/v[0-9]+" } }] },
        { backendRefs: [{ kind: "Bucket", namespace: "static", name: "files", port: 9, weight: 3 }] },
      ],
    });
    expect(links).toEqual([
      ["https://a.example.com/x", "https://a.example.com/x"],
      ["web:80", "/v1/Service//apps/web"],
      ["https://a.example.com/x", "https://a.example.com/x"],
      ["https://a.example.com/x", "https://a.example.com/x"],
      ["one", "/v1/Service//apps/one"],
      ["https://a.example.com/", "https://a.example.com/"],
    ]);
    expect(text).toContain("web:80 (weight: 2)");
    expect(text).toContain("Bad_Name:80");
    expect(text).toContain("https://*.example.com/x");
    expect(text).toContain("https://a.example.com/v[0-9]+ https://*.example.com/v[0-9]+ → No backends");
    expect(text).toContain("Bucket/static/files:9 (weight: 3)");
    expect(text).not.toContain("(weight: 1)");
    // Hovering shows each line whole, as drawn.
    expect(lines).toHaveLength(5);
    expect(title).toBe(lines.join("\n"));
    expect(lines[0]).toBe("https://a.example.com/x https://*.example.com/x → web:80 (weight: 2)");
  });

  it("TCP routes show their backends alone", () => {
    expect(draw("TCPRoute", { rules: [{ backendRefs: [{ name: "db", port: 5432 }] }, {}] }).lines).toEqual(["db:5432", "No backends"]);
  });
});
