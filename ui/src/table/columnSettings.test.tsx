import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { render } from "solid-js/web";
import {
  defaultSettings,
  differsFromDefaults,
  mergeSettings,
  moveColumn,
  settingsColumns,
  userColumnsOf,
  validWidth,
  withUserColumns,
} from "./columnSettings";
import type { ColumnsDef } from "./columns";
import { Table } from "./Table";
import type { Row } from "../watch/types";
import { createFlasher, FLASHES_PER_FRAME } from "./flash";

const def: ColumnsDef = {
  context: { title: "Context", width: "10em" },
  name: { title: "Name" },
  status: { title: "Status", width: "8rem" },
  secret: { title: "Secret", hidden: true },
  creationTimestamp: { title: "Age", width: "5rem" },
};
// No layout here: a scroll box needs a height for rows to be drawn.
const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
beforeAll(() => Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 }));
afterAll(() => height && Object.defineProperty(HTMLElement.prototype, "clientHeight", height));

const order = (s: Record<string, { order: number }>) => Object.keys(s).sort((a, b) => s[a].order - s[b].order);

describe("column settings", () => {
  it("merges stored settings over the defaults, drops vanished columns, renumbers", () => {
    const merged = mergeSettings(def, {
      status: { order: 7, visible: false, width: "20rem" },
      gone: { order: 0, visible: true, width: "1rem" },
      name: { order: 9, visible: false },
    });
    expect(Object.keys(merged).sort()).toEqual(["context", "creationTimestamp", "name", "status"]);
    expect(order(merged)).toEqual(["context", "creationTimestamp", "status", "name"]);
    expect(merged.status).toEqual({ order: 2, visible: false, width: "20rem" });
    expect(merged.name.visible).toBe(true); // Name always shows
    expect(mergeSettings(def, "nonsense")).toEqual(defaultSettings(def));
  });

  it.each([
    ["12rem", "12rem"],
    ["3.5em", "3.5em"],
    ["240px", "240px"],
    ["calc(100% - 1px)", undefined],
    ["1rem; background: url(x)", undefined],
    ["10", undefined],
    [12, undefined],
  ])("a stored width %j enters a style as %j", (stored, width) => {
    expect(validWidth(stored)).toBe(width);
    expect(mergeSettings(def, { status: { width: stored } }).status.width).toBe(width ?? "8rem");
  });

  it("a drag moves a column onto another; those between shift by one", () => {
    const s = defaultSettings(def);
    expect(order(moveColumn(s, "context", "status"))).toEqual(["name", "status", "context", "creationTimestamp"]);
    expect(order(moveColumn(s, "creationTimestamp", "name"))).toEqual(["context", "creationTimestamp", "name", "status"]);
    expect(differsFromDefaults(def, s)).toBe(false);
    expect(differsFromDefaults(def, moveColumn(s, "context", "status"))).toBe(true);
  });

  it("user columns come after the kind's own, before Age, and only when well formed", () => {
    const user = userColumnsOf(
      {
        "v1.Pod": {
          "labels.app": { source: "labels", sourceName: "app", title: "App" },
          "annotations.x": { source: "annotations", sourceName: "x" },
          "labels.bad": { source: "spec", sourceName: "bad" },
        },
      },
      "v1",
      "Pod",
    );
    const all = withUserColumns(def, user);
    expect(Object.keys(all)).toEqual(["context", "name", "status", "secret", "labels.app", "annotations.x", "creationTimestamp"]);
    expect(all["annotations.x"].title).toBe("x");
    const shown = settingsColumns(all, mergeSettings(all, undefined), 1, 1).map((c) => c.key);
    expect(shown).toEqual(["name", "status", "labels.app", "annotations.x", "creationTimestamp"]);
  });

  it("label values in user columns render as text, never markup", () => {
    const host = document.body.appendChild(document.createElement("div"));
    const row = { context: "c", uid: "u", name: "n", namespace: "", labels: { app: "<img src=x onerror=alert(1)><b>bold</b>" }, annotations: {} } as unknown as Row;
    const all = withUserColumns({}, { "labels.app": { source: "labels", sourceName: "app", title: "<i>App</i>" } });
    const dispose = render(
      () => <Table columns={settingsColumns(all, mergeSettings(all, undefined), 1, 1)} rows={[row]} sort={{ by: "name", dir: "asc" }} onSort={() => {}} />,
      host,
    );
    expect(host.querySelector("img, b, i")).toBeNull();
    expect(host.textContent).toContain("<b>bold</b>");
    expect(host.textContent).toContain("<i>App</i>");
    dispose();
    host.remove();
  });
});

describe("cell flashes", () => {
  it("start at most 50 per frame and none while the page is hidden", () => {
    const frames: (() => void)[] = [];
    let hidden = false;
    const started: Element[] = [];
    const f = createFlasher({ frame: (run) => frames.push(run), hidden: () => hidden, start: (el) => started.push(el) });
    const host = document.createElement("div");
    document.body.append(host);
    const cells = Array.from({ length: 70 }, () => host.appendChild(document.createElement("div")));
    cells.forEach((c) => f.flash(c));
    frames.shift()!();
    expect(started.length).toBe(FLASHES_PER_FRAME);
    frames.shift()!();
    expect(started.length).toBe(70);
    hidden = true;
    f.flash(cells[0]);
    expect(frames.length).toBe(0);
    host.remove();
  });
});
