import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { notify } from "../../command/notify";
import { setTransport } from "../../ipc";
import { FakeTransport } from "../../ipc/fakeTransport";
import { isItem } from "../../menus/entries";
import { settle } from "../../watch/testSupport";
import { promoteEntries, PromoteDialogs } from "./promote";

const rollout = { context: "c1", apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", namespace: "shop", name: "web" };
let fake: FakeTransport;
let host: HTMLElement;
let dispose: () => void;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
  dispose = render(() => <PromoteDialogs />, host);
});
afterEach(() => {
  dispose();
  host.remove();
  for (const n of notify.items()) notify.dismiss(n.key);
  setTransport(undefined);
});

describe("promote", () => {
  it("is offered for a paused rollout only, and promotes with its texts", async () => {
    expect(promoteEntries(rollout, false)).toEqual([]);
    const [entry, after] = promoteEntries(rollout, true);
    expect([isItem(entry) && entry.label, after.type]).toEqual(["Promote", "separator"]);
    if (isItem(entry)) entry.onSelect();
    await settle();
    const dialog = host.querySelector("[role=dialog]")!;
    expect(dialog.querySelector("h2")?.textContent).toBe("shop / web");
    expect(dialog.textContent).toContain("c1 · Rollout");
    expect(dialog.textContent).toContain("Promote this rollout to continue past the current pause condition?");
    expect(dialog.textContent).toContain("This will resume the rollout from the current paused step.");
    fake.answers.argo_rollout_promote = () => null;
    [...dialog.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Promote")!.click();
    await settle();
    expect(fake.called("argo_rollout_promote")).toEqual([{ context: "c1", namespace: "shop", name: "web" }]);
    expect(notify.items().map((n) => `${n.title} ${n.description}`)).toContain("Success! Rollout 'shop/web' promoted.");
    expect(host.querySelector("[role=dialog]")).toBeNull();
  });
});
