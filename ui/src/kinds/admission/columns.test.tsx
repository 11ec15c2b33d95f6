import { render } from "solid-js/web";
import type { JSX } from "solid-js";
import { describe, expect, it } from "vitest";
import { TabsContext, windowTabStore } from "../../tabs/tabsContext";
import type { Row } from "../../watch";
import { badgeColumn, policyLinkColumn, selectorColumn } from "./columns";
import { failurePolicyColors } from "./rows";

const row = { context: "c", name: "p", namespaceSelectorRaw: {}, objectSelectorRaw: {} } as unknown as Row;

describe("admission columns", () => {
  it.each([
    ["selectors", selectorColumn("Namespace Selector")("namespaceSelector"), selectorColumn("Object Selector")("objectSelector")],
    ["badges", badgeColumn("Failure Policy", failurePolicyColors)("failurePolicy"), badgeColumn("Actions", failurePolicyColors, "actionsList")("actions")],
    ["policy links", policyLinkColumn("ValidatingAdmissionPolicy")("policy"), policyLinkColumn("ValidatingAdmissionPolicy")("policy")],
  ])("every empty cell of %s shows its own dash", (_, first, second) => {
    const host = document.body.appendChild(document.createElement("div"));
    const cells = [first, second, first, second].map((column) => column.display!(row) as JSX.Element);
    const dispose = render(() => <TabsContext.Provider value={windowTabStore()}>{cells.map((c) => <div data-cell>{c}</div>)}</TabsContext.Provider>, host);
    expect([...host.querySelectorAll("[data-cell]")].map((c) => c.textContent)).toEqual(["-", "-", "-", "-"]);
    dispose();
    host.remove();
  });
});
