// The filter box on the Namespace list, on a fake of its own so that no other
// test's namespaces change the counts: status terms, words that hit a name and
// a status alike, regular expressions, groups, and queries that match all.
import assert from "node:assert/strict";
import { test } from "node:test";

import { useApp } from "./harness.mjs";

const env = useApp({ cluster: true });

const at = (path) => `${env.app.origin}/explore/fake-token?path=${encodeURIComponent(path)}#key=${env.app.key}`;
const namespace = (name, extra = {}, phase = "Active") => ({
  apiVersion: "v1",
  kind: "Namespace",
  metadata: { name, creationTimestamp: "2024-03-01T08:00:00Z", ...extra },
  status: { phase },
});

const visible = "[data-tab]:not([hidden])";
const count = (page) => page.locator(`${visible} [data-testid=row-count]`);
const names = (page) => page.locator(`${visible} [role=row] [role=cell][data-column=name]`).allTextContents();
const filterBox = (page) => page.locator(`${visible} input[placeholder='Filter...']`);

async function waitForCount(page, text) {
  const pattern = new RegExp(`^${text.replace(/[()]/g, "\\$&")}$`);
  await count(page).filter({ hasText: pattern }).waitFor({ timeout: 10_000 });
}

test("the Namespace list's filter: status terms, regular expressions, groups, all-matching and no-match queries", async () => {
  await env.cluster.control("POST", "/_fake/objects", [
    namespace("web"),
    namespace("team-1"),
    namespace("team-22"),
    namespace("inactive-archive", { deletionTimestamp: "2024-03-02T08:00:00Z", finalizers: ["kubernetes"] }, "Terminating"),
  ]);
  const page = await env.browser.open(at("/v1/Namespace"));
  await waitForCount(page, "4 Namespaces");

  const all = ["inactive-archive", "team-1", "team-22", "web"];
  const cases = [
    // A status term reads the row's status only; the bare word also finds the name.
    ["status=active", ["team-1", "team-22", "web"], "3 of 4 Namespaces"],
    ["active", all, "4 Namespaces"],
    ["/^team-\\d$/", ["team-1"], "1 of 4 Namespaces"],
    ["(web | team*) !team-22", ["team-1", "web"], "2 of 4 Namespaces"],
    // A lone NOT and an invalid expression cannot narrow anything.
    ["!", all, "4 Namespaces"],
    ["/(/", all, "4 Namespaces"],
  ];
  for (const [query, expected, countText] of cases) {
    await filterBox(page).fill(query);
    await waitForCount(page, countText);
    assert.deepEqual((await names(page)).sort(), expected, query);
  }

  await filterBox(page).fill("zzz");
  const none = page.getByText("No Namespaces matching 'zzz'");
  await none.waitFor();
  assert.deepEqual(await names(page), []);
  await page.getByRole("button", { name: "Reset Filters" }).click();
  await waitForCount(page, "4 Namespaces");
  await none.waitFor({ state: "detached" });
  assert.equal(await filterBox(page).inputValue(), "");
  assert.deepEqual((await names(page)).sort(), all);
  await page.close();
});
