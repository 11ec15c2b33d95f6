import { createStore } from "solid-js/store";
import { render } from "solid-js/web";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import type { Row, SortOrder, WatchStatus } from "../watch/types";
import { ChildList } from "./ChildList";
import type { ColumnsDef } from "./columns";
import type { ListWatch } from "./ListView";
import { Table } from "./Table";

// The page has no layout here: give every scroll box a height so rows are drawn.
const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
beforeAll(() => Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 }));
afterAll(() => height && Object.defineProperty(HTMLElement.prototype, "clientHeight", height));

const row = (name: string, more: Record<string, unknown> = {}): Row => ({
  context: "c",
  name,
  namespace: "n",
  resourceVersion: "1",
  creationTimestamp: "",
  uid: name,
  labels: {},
  annotations: {},
  ...more,
});

const columns: ColumnsDef = {
  name: { title: "Name" },
  restarts: { title: "Restarts" },
  "labels.app": { title: "App" },
};

function mountTable(rows: Row[], sort: SortOrder = { by: "name", dir: "asc" }) {
  const host = document.body.appendChild(document.createElement("div"));
  const sorted: string[] = [];
  const cols = Object.entries(columns).map(([key, def]) => ({ key, def, width: "10rem" }));
  const dispose = render(
    () => <Table columns={cols} rows={rows} sort={sort} onSort={(k) => sorted.push(k)} rowState={(r) => (r.done ? "Inactive" : "None")} limited />,
    host,
  );
  const cells = (i: number) => [...host.querySelectorAll(`[data-row="${i}"] [role=cell]`)];
  return { host, sorted, cells, dispose: () => (dispose(), host.remove()) };
}

describe("table", () => {
  it("draws values as text, numbers to the right, a muted dash for nothing, and inactive rows muted", () => {
    const { host, cells, dispose } = mountTable([
      row("a", { restarts: 3, labels: { app: "<b>web</b>" } }),
      row("b", { restarts: "", done: true }),
    ]);
    expect(cells(0).map((c) => c.textContent)).toEqual(["a", "3", "<b>web</b>"]);
    expect(cells(0)[1].className).toContain("text-right");
    expect(cells(0)[0].className).not.toContain("text-right");
    expect(cells(1).map((c) => c.textContent)).toEqual(["b", "-", "-"]);
    expect(cells(1)[1].querySelector(".text-muted")).not.toBeNull();
    expect(host.querySelector("b")).toBeNull();
    expect(host.querySelector('[data-row="1"]')!.className).toContain("text-muted");
    expect(host.querySelector('[data-row="0"]')!.className).not.toContain("text-muted");
    dispose();
  });

  it("marks the sorted column and reports header clicks", () => {
    const { host, sorted, dispose } = mountTable([row("a")], { by: "restarts", dir: "desc" });
    const headers = [...host.querySelectorAll<HTMLElement>("[role=columnheader]")];
    expect(headers.map((h) => h.textContent)).toEqual(["Name", "Restarts↓", "App"]);
    headers[2].click();
    expect(sorted).toEqual(["labels.app"]);
    dispose();
  });

  it("draws each row's own cells, in order, as a scroll moves the view", async () => {
    const rows = Array.from({ length: 300 }, (_, i) => row(`r${i}`, { restarts: i % 7 === 0 ? "" : i }));
    const withDisplay: ColumnsDef = { ...columns, tag: { title: "Tag", display: (r) => <b>{`tag-${r.name}`}</b> } };
    const host = document.body.appendChild(document.createElement("div"));
    const cols = Object.entries(withDisplay).map(([key, def]) => ({ key, def, width: "10rem" }));
    const dispose = render(() => <Table columns={cols} rows={rows} sort={{ by: "name", dir: "asc" }} onSort={() => {}} />, host);
    const table = host.querySelector<HTMLElement>("[role=table]")!;
    let top = 0;
    Object.defineProperty(table, "scrollTop", { configurable: true, get: () => top, set: (v) => (top = v) });
    const drawn = () =>
      [...host.querySelectorAll<HTMLElement>("[data-row]")].map((el) => [Number(el.dataset.row), [...el.querySelectorAll("[role=cell]")].map((c) => c.textContent)] as const);
    for (const to of [0, 10 * 28, 37 * 28, 120 * 28, 90 * 28, 250 * 28]) {
      top = to;
      table.dispatchEvent(new Event("scroll"));
      await Promise.resolve();
      const now = drawn();
      expect(now.length).toBeGreaterThan(20);
      expect(now.map(([i]) => i)).toEqual(now.map(([i]) => i).sort((a, b) => a - b));
      expect(now.some(([i]) => i * 28 >= to + 300 && i * 28 < to + 600)).toBe(true);
      for (const [i, cells] of now) expect(cells).toEqual([`r${i}`, i % 7 === 0 ? "-" : String(i), "-", `tag-r${i}`]);
    }
    dispose();
    host.remove();
  });

  it("counts at most 500 rows of a top-level list", () => {
    const { host, dispose } = mountTable(Array.from({ length: 600 }, (_, i) => row(`r${i}`)));
    expect(host.querySelector("[role=table]")!.getAttribute("data-rows")).toBe("500");
    // Only the rows in view and a few more are in the page.
    expect(host.querySelectorAll("[data-row]").length).toBeLessThan(60);
    dispose();
  });
});

describe("child list", () => {
  it("draws every row, without context and namespace, and keeps its sort under its own id", async () => {
    setTransport(new FakeTransport());
    await diskCache().onReady;
    const [state, setState] = createStore({ rows: Array.from({ length: 600 }, (_, i) => row(`pod-${i}`)), sort: { by: "name", dir: "asc" } as SortOrder });
    const status: WatchStatus = { loading: false, connectedCount: 1, erroredCount: 0, perContext: { c: { connected: true, error: false, code: 0, message: "" } } };
    const list: ListWatch = {
      state,
      status,
      changeSort: (by) => setState("sort", { by, dir: state.sort.by === by && state.sort.dir === "asc" ? "desc" : "asc" }),
      restart: () => {},
    };
    const cols: ColumnsDef = { context: { title: "Context" }, namespace: { title: "Namespace" }, ...columns };
    const host = document.body.appendChild(document.createElement("div"));
    const dispose = render(() => <ChildList parentKind="Node" apiVersion="v1" kind="Pod" list={list} columnsDef={cols} />, host);
    expect(host.querySelector("[role=table]")!.getAttribute("data-rows")).toBe("600");
    const headers = [...host.querySelectorAll<HTMLElement>("[role=columnheader]")];
    expect(headers.map((h) => h.textContent)).toEqual(["Name↑", "Restarts", "App"]);
    headers[0].click();
    expect(diskCache().getItem(keys.tableSort("Node-childobjects-list-v1-Pod"))).toBe('{"by":"name","dir":"desc"}');
    dispose();
    host.remove();
    setTransport(undefined);
  });
});
