import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify } from "../../command/notify";
import { setTransport } from "../../ipc";
import { FakeTransport } from "../../ipc/fakeTransport";
import { isItem } from "../../menus/entries";
import { SyncDialogs, SyncEntry } from "./sync";

const app = { context: "c1", apiVersion: "argoproj.io/v1alpha1", kind: "Application", namespace: "argocd", name: "guestbook" };
let fake: FakeTransport;
let host: HTMLElement;
let dispose: () => void;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
  dispose = render(() => <SyncDialogs />, host);
});
afterEach(() => {
  dispose();
  host.remove();
  for (const n of notify.items()) notify.dismiss(n.key);
  setTransport(undefined);
});

const dialog = () => host.querySelector("[role=dialog]");
const syncButton = () => [...dialog()!.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Sync")!;
const press = () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));
function openFromMenu() {
  const entry = SyncEntry(app);
  if (!isItem(entry)) throw new Error("not an item");
  expect([entry.label, entry.shortcut]).toEqual(["Sync", ["S"]]);
  entry.onSelect();
}

describe("sync", () => {
  it.each([
    [true, { operation: { initiatedBy: { username: "Tessaryn" }, sync: { prune: true } } }],
    [false, { operation: { initiatedBy: { username: "Tessaryn" }, sync: {} } }],
  ])("prune %s sends one merge patch with its body", async (prune, body) => {
    fake.answers.patch_resource = () => null;
    openFromMenu();
    await vi.waitFor(() => expect(dialog()).not.toBeNull());
    expect(dialog()!.querySelector("h2")?.textContent).toBe("argocd/guestbook");
    expect(dialog()!.textContent).toContain("c1 / Application");
    expect(dialog()!.textContent).toContain("Sync this application to the target revision of its source.");
    expect(dialog()!.textContent).toContain("Do you want to continue?");
    const box = dialog()!.querySelector<HTMLInputElement>("input[type=checkbox]")!;
    expect(box.checked).toBe(false);
    if (prune) box.click();
    press();
    await vi.waitFor(() => expect(dialog()).toBeNull());
    const calls = fake.called("patch_resource") as { body: string }[];
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ context: "c1", apiVersion: app.apiVersion, kind: "Application", namespace: "argocd", name: "guestbook", strategy: "merge" });
    expect(JSON.parse(calls[0].body)).toEqual(body);
    expect(notify.items().map((n) => `${n.title}|${n.description}`)).toContain("Sync Requested|The sync operation should start shortly.");
  });

  it("is disabled while the patch runs and usable again after a rejection, the dialog staying open", async () => {
    const saved = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    const reasons: unknown[] = [];
    process.on("unhandledRejection", (r) => reasons.push(r));
    try {
      let reject!: (e: Error) => void;
      fake.answers.patch_resource = () => new Promise((_, r) => (reject = r));
      openFromMenu();
      await vi.waitFor(() => expect(dialog()).not.toBeNull());
      syncButton().click();
      await vi.waitFor(() => expect(syncButton().disabled).toBe(true));
      reject(new Error("forbidden"));
      await vi.waitFor(() => expect(syncButton().disabled).toBe(false));
      expect(dialog()).not.toBeNull();
      expect(notify.items().some((n) => !n.leaving && n.title === "Sync Requested")).toBe(false);
      await vi.waitFor(() => expect(reasons).toHaveLength(1));
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const l of saved) process.on("unhandledRejection", l);
    }
  });
});
