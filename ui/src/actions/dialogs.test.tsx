import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notify } from "../command/notify";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { ContextMenu } from "../menus/ContextMenu";
import { MenuShortcuts } from "../menus/MenuShortcuts";
import type { ObjectRef } from "../watch/types";
import { ActionDialogs } from "./ActionDialogs";
import { actionDialog, closeActionDialog, openActionDialog } from "./dialogs";
import { CompareSelected, Delete, Restart, Scale } from "./entries";
import { DeleteButton } from "./PageButtons";

const web: ObjectRef = { context: "c1", apiVersion: "apps/v1", kind: "Deployment", namespace: "default", name: "web" };
const api: ObjectRef = { ...web, context: "c2", name: "api" };
const pod: ObjectRef = { context: "c1", apiVersion: "v1", kind: "Pod", namespace: "default", name: "web-0" };

let fake: FakeTransport;
let host: HTMLElement;
let dispose: (() => void) | undefined;

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  host = document.createElement("div");
  document.body.append(host);
});

afterEach(() => {
  closeActionDialog();
  dispose?.();
  dispose = undefined;
  host.remove();
  for (const n of notify.items()) notify.dismiss(n.key);
  setTransport(undefined);
});

const show = () => (dispose = render(() => <ActionDialogs />, host));
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === label)!;
const checkbox = (label: string) =>
  [...document.querySelectorAll("label")].find((l) => l.textContent?.startsWith(label))!.querySelector("input")!;
const titles = () => notify.items().filter((n) => !n.leaving).map((n) => `${n.title}|${n.description}`);
const press = (key: string, mods: KeyboardEventInit = {}) =>
  document.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods }));

// A rejection the dialog leaves to the window's handler, caught here instead
// of failing the run.
function catchUnhandled(): { reasons: unknown[]; restore: () => void } {
  const saved = process.listeners("unhandledRejection");
  process.removeAllListeners("unhandledRejection");
  const reasons: unknown[] = [];
  process.on("unhandledRejection", (r) => reasons.push(r));
  return {
    reasons,
    restore: () => {
      process.removeAllListeners("unhandledRejection");
      for (const l of saved) process.on("unhandledRejection", l);
    },
  };
}

describe("delete dialog", () => {
  it.each([
    { ref: web, offered: true, check: true, orphan: true },
    { ref: web, offered: true, check: false, orphan: false },
    { ref: pod, offered: false, check: false, orphan: false },
  ])("$ref.kind: orphan offered $offered, sent $orphan", async ({ ref, offered, check, orphan }) => {
    fake.answers.delete_resource = () => null;
    const after = vi.fn();
    show();
    openActionDialog({ type: "delete", ref, afterDelete: after });
    expect(document.body.textContent).toContain(`Are you sure you want to delete this ${ref.kind}?`);
    expect(Boolean(button("▸ Advanced Settings"))).toBe(offered);
    if (check) {
      button("▸ Advanced Settings").click();
      checkbox("Orphan dependents (--cascade=orphan)").click();
    }
    press("Enter", { ctrlKey: true });
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    expect(fake.called("delete_resource")).toEqual([{ ...ref, force: false, orphan }]);
    expect(after).toHaveBeenCalledOnce();
    expect(titles()).toContain(`Success!|${ref.kind} default/${ref.name} is marked for background deletion.`);
  });

  it("stays open when the deletion is refused, and sends nothing twice while it runs", async () => {
    const caught = catchUnhandled();
    try {
      let refuse!: (e: unknown) => void;
      fake.answers.delete_resource = () => new Promise((_, reject) => (refuse = reject));
      show();
      openActionDialog({ type: "delete", ref: web });
      button("Delete").click();
      button("Delete").click();
      expect(fake.called("delete_resource")).toHaveLength(1);
      refuse({ code: 403, message: "forbidden", log: false });
      await vi.waitFor(() => expect(caught.reasons).toHaveLength(1));
      expect(actionDialog()?.type).toBe("delete");
      expect(button("Delete").disabled).toBe(false);
    } finally {
      caught.restore();
    }
  });
});

describe("selection dialogs", () => {
  it("deletes all at once, tells each failure and how many went through, and closes", async () => {
    fake.answers.delete_resource = (args) => {
      if (args.context === "c2") throw { code: 403, message: "deployments.apps \"api\" is forbidden", log: false };
      return null;
    };
    show();
    openActionDialog({ type: "deleteAll", refs: [web, api] });
    expect(document.querySelector("h2")!.textContent).toBe("Delete 2 deployments");
    expect(document.body.textContent).toContain("2 contexts");
    button("Delete").click();
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    expect(fake.called("delete_resource").map((a) => [a.context, a.orphan])).toEqual([["c1", false], ["c2", false]]);
    expect(titles()).toEqual([
      'Delete Failed|deployments.apps "api" is forbidden',
      "Partially Successful|1 of 2 deployments will be deleted in the background.",
    ]);
  });

  it("scales one after the other and stops, open and without success, at the first refusal", async () => {
    const caught = catchUnhandled();
    try {
      const third = { ...web, name: "third" };
      fake.answers.scale_resource = (args) => {
        if (args.name === "api") throw { code: 422, message: "invalid", log: false };
        return null;
      };
      show();
      openActionDialog({ type: "scaleAll", targets: [{ ref: web, currentReplicas: 2 }, { ref: api, currentReplicas: 4 }, { ref: third, currentReplicas: 1 }] });
      expect(document.querySelector<HTMLInputElement>('input[aria-label="Replicas"]')!.value).toBe("4");
      button("Confirm").click();
      await vi.waitFor(() => expect(caught.reasons).toHaveLength(1));
      expect(fake.called("scale_resource").map((a) => [a.name, a.replicas])).toEqual([["web", 4], ["api", 4]]);
      expect(titles().some((t) => t.startsWith("Success!"))).toBe(false);
      expect(actionDialog()?.type).toBe("scaleAll");
    } finally {
      caught.restore();
    }
  });

  it("restarts with a merge patch of the restart time", async () => {
    fake.answers.patch_resource = () => null;
    show();
    openActionDialog({ type: "restart", ref: web });
    press("Enter", { ctrlKey: true });
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    const [args] = fake.called("patch_resource");
    expect(args.strategy).toBe("merge");
    const stamp = JSON.parse(args.body as string).spec.template.metadata.annotations["kubectl.kubernetes.io/restartedAt"];
    expect(new Date(stamp).toISOString()).toBe(stamp);
    expect(titles()).toEqual(["Success!|Pods will be recreated shortly."]);
  });

  // A template annotation would send a rollout through every step and pause again.
  it("restarts rollouts, one or a selection, by their restartAt field", async () => {
    const rollout: ObjectRef = { ...web, apiVersion: "argoproj.io/v1alpha1", kind: "Rollout", name: "canary" };
    fake.answers.patch_resource = () => null;
    show();
    openActionDialog({ type: "restart", ref: rollout });
    press("Enter", { ctrlKey: true });
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    openActionDialog({ type: "restartAll", refs: [rollout, { ...rollout, name: "blue" }] });
    press("Enter", { ctrlKey: true });
    await vi.waitFor(() => expect(fake.called("patch_resource")).toHaveLength(3));
    for (const args of fake.called("patch_resource")) {
      const body = JSON.parse(args.body as string);
      expect(Object.keys(body.spec)).toEqual(["restartAt"]);
      expect(new Date(body.spec.restartAt).toISOString()).toBe(body.spec.restartAt);
    }
  });
});

describe("rollback dialog", () => {
  it.each([true, false])("closes whether the rollback is taken (%s) or refused", async (taken) => {
    const caught = catchUnhandled();
    try {
      fake.answers.rollout_undo = () => {
        if (!taken) throw { code: 500, message: "no such revision", log: false };
        return null;
      };
      show();
      openActionDialog({ type: "rollback", ref: web, revision: 4 });
      expect(document.body.textContent).toContain("Are you sure you want to roll back to revision 4?");
      press("Enter", { ctrlKey: true });
      await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
      expect(fake.called("rollout_undo")).toEqual([{ ...web, revision: 4 }]);
      if (taken) expect(titles()).toEqual(["Success!|Deployment default/web will be rolled back to revision 4."]);
      else await vi.waitFor(() => expect(caught.reasons).toHaveLength(1));
    } finally {
      caught.restore();
    }
  });
});

describe("scale dialog", () => {
  it("steps the count by buttons and keys and sends it", async () => {
    fake.answers.scale_resource = () => null;
    show();
    openActionDialog({ type: "scale", target: { ref: web, currentReplicas: 3 } });
    const field = document.querySelector<HTMLInputElement>('input[aria-label="Replicas"]')!;
    button("+").click();
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true }));
    expect(document.querySelector('[data-testid="replica-change"]')!.textContent).toBe("3 → 5 replicas");
    field.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }));
    field.value = "x";
    field.dispatchEvent(new InputEvent("input", { bubbles: true }));
    expect(button("−").disabled).toBe(true);
    field.value = "5";
    field.dispatchEvent(new InputEvent("input", { bubbles: true }));
    button("Confirm").click();
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    expect(fake.called("scale_resource")[0].replicas).toBe(5);
    expect(titles()).toEqual(["Success!|Deployment default/web scaled to 5 replicas."]);
  });

  it("sends a range with null for an empty Min, and refuses a Max below 1", async () => {
    fake.answers.patch_resource = () => null;
    show();
    const hpa = { context: "c1", apiVersion: "autoscaling/v2", kind: "HorizontalPodAutoscaler", namespace: "default", name: "web" };
    openActionDialog({ type: "scaleRange", ref: hpa, range: { min: 1, max: 3, minField: "minReplicas", maxField: "maxReplicas" } });
    expect(document.body.textContent).toContain("Current range 1-3 replicas");
    const type = (label: string, value: string) => {
      const f = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      f.value = value;
      f.dispatchEvent(new InputEvent("input", { bubbles: true }));
    };
    type("Max", "0");
    expect(button("Confirm").disabled).toBe(true);
    type("Max", "6");
    type("Min", "");
    button("Confirm").click();
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    expect(JSON.parse(fake.called("patch_resource")[0].body as string)).toEqual({ spec: { minReplicas: null, maxReplicas: 6 } });
  });
});

describe("delete keys", () => {
  // Control+Backspace deletes a word in a text; there it must not open the dialog.
  it.each([
    { focus: "table", menu: true, page: false },
    { focus: "textarea", menu: false, page: false },
    { focus: "editor", menu: false, page: false },
    { focus: "body", menu: false, page: true },
  ])("with the focus in the $focus: row menu $menu, page button $page", ({ focus, menu, page }) => {
    for (const [which, opens] of [["menu", menu], ["page", page]] as const) {
      dispose = render(
        () => (
          <div>
            <div role="table" tabIndex={0} data-testid="table" />
            <textarea />
            <div class="monaco-editor"><textarea data-testid="editor" /></div>
            {which === "menu" ? <MenuShortcuts entries={[Delete(web)]} within={() => document.querySelector('[data-testid="table"]')!} /> : <DeleteButton object={web} />}
          </div>
        ),
        host,
      );
      const target = { table: '[data-testid="table"]', textarea: "textarea", editor: '[data-testid="editor"]', body: "" }[focus];
      (document.activeElement as HTMLElement | null)?.blur();
      if (target) document.querySelector<HTMLElement>(target)!.focus();
      press("Backspace", { ctrlKey: true });
      expect([which, actionDialog()?.type]).toEqual([which, opens ? "delete" : undefined]);
      closeActionDialog();
      dispose();
      dispose = undefined;
    }
  });
});

describe("an open menu", () => {
  it("takes its entries' keys, closing itself; a disabled entry's keys do nothing", () => {
    const closed = vi.fn();
    const entries = [CompareSelected([web]), Scale({ ref: web, currentReplicas: 1 }, { disabled: true }), Restart(web)];
    dispose = render(() => <ContextMenu menu={{ x: 0, y: 0, entries }} onClose={closed} />, host);
    press("s");
    expect(actionDialog()).toBeUndefined();
    expect(closed).not.toHaveBeenCalled();
    press("r");
    expect(actionDialog()).toEqual({ type: "restart", ref: web });
    expect(closed).toHaveBeenCalledOnce();
    closeActionDialog();
    const compare = [...document.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent?.includes("Compare"))!;
    expect(compare.disabled).toBe(true);
    compare.click();
    expect(closed).toHaveBeenCalledOnce();
  });
});
