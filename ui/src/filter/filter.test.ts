import { describe, expect, it } from "vitest";
import { matchRow, parseFilter, searchedValues, searchText } from ".";
import type { SearchScope } from ".";

// Namespaces as a list shows them, over two contexts.
const rows = [
  { uid: "u1", name: "web", context: "east", status: "Active", labels: { path: "docs/web" } },
  { uid: "u2", name: "team-1", context: "east", status: "Active", labels: {} },
  { uid: "u3", name: "team-22", context: "west", status: "Active", labels: {} },
  { uid: "u4", name: "inactive-archive", context: "west", status: "Terminating", reason: "Finalizers", labels: {} },
];
const scope: SearchScope = {
  columns: [
    { key: "context", filterable: true },
    { key: "name", filterable: true },
    { key: "labels.path", filterable: true },
    { key: "creationTimestamp" },
  ],
  contexts: 2,
  namespaces: 0,
};

function shown(query: string): string[] {
  const filter = parseFilter(query);
  return rows.filter((row) => matchRow(filter, searchText(searchedValues(row, filter, scope)))).map((r) => r.name);
}

const everyRow = rows.map((r) => r.name);

describe("the filter language", () => {
  it.each([
    ["", everyRow],
    ["   ", everyRow],
    // words: lower-cased substrings; "*" any run of characters within one value
    ["TEAM", ["team-1", "team-22"]],
    ["active", everyRow],
    ["t*2", ["team-22"]],
    ["w*b", ["web"]],
    ["u*web", []],
    ["*", everyRow],
    // status= and reason= parts
    ["status=active", ["web", "team-1", "team-22"]],
    ["status=terminating", ["inactive-archive"]],
    ["reason=finalizers", ["inactive-archive"]],
    // AND, OR, NOT, groups
    ["team 22", ["team-22"]],
    ["web | team-1", ["web", "team-1"]],
    ["!team", ["web", "inactive-archive"]],
    ["(web | team*) !team-22", ["web", "team-1"]],
    ["(web | team*", ["web", "team-1", "team-22"]],
    ["()", everyRow],
    // phrases, closed or not
    ['"team-2"', ["team-22"]],
    ['"team-2', ["team-22"]],
    ['"m-1 "', []],
    // regular expressions: case-insensitive, per line, "\/" a slash
    ["/^team-\\d$/", ["team-1"]],
    ["/^TEAM-\\d+$/", ["team-1", "team-22"]],
    ["/s\\/w/", ["web"]],
    ["/^east$/ !web", ["team-1"]],
    // a word may hold a slash that opens no expression
    ["docs/web", ["web"]],
    ["/web", ["web"]],
    // what cannot be matched or parsed matches every row
    ["!", everyRow],
    ["team !", ["team-1", "team-22"]],
    ["/(/", everyRow],
    [")", everyRow],
    ["web )", everyRow],
    ["!!web", everyRow],
    ["(".repeat(500) + "web", everyRow],
  ])("%j shows %j", (query, expected) => {
    expect(shown(query)).toEqual(expected);
  });

  it("searches the context and namespace only when the list shows more than one", () => {
    const filter = parseFilter("east");
    const row = { uid: "u", name: "n", context: "East", namespace: "ns", status: "" };
    const columns = [
      { key: "context", filterable: true },
      { key: "namespace", filterable: true },
      { key: "name", filterable: true },
    ];
    expect(searchedValues(row, filter, { columns, contexts: 2, namespaces: 2 })).toEqual(["u", "east", "ns", "n"]);
    expect(searchedValues(row, filter, { columns, contexts: 1, namespaces: 1 })).toEqual(["u", "n"]);
    // Hidden and unfilterable columns are not searched; neither are empty values.
    const some = { columns: [{ key: "namespace" }, { key: "name", filterable: true }], contexts: 2, namespaces: 2 };
    expect(searchedValues({ ...row, name: "" }, filter, some)).toEqual(["u"]);
  });
});
