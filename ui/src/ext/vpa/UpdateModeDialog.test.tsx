import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ActionDialogs } from "../../actions/ActionDialogs";
import { actionDialog, closeActionDialog } from "../../actions/dialogs";
import { notify } from "../../command/notify";
import { setTransport } from "../../ipc";
import { FakeTransport } from "../../ipc/fakeTransport";
import type { ObjectRef } from "../../watch/types";
import { openUpdateModeDialog } from "./UpdateModeDialog";

const vpa: ObjectRef = { context: "c1", apiVersion: "autoscaling.k8s.io/v1", kind: "VerticalPodAutoscaler", namespace: "apps", name: "web" };

let fake: FakeTransport;
let dispose: (() => void) | undefined;
const host = document.createElement("div");

beforeEach(() => {
  fake = new FakeTransport();
  setTransport(fake);
  document.body.append(host);
  dispose = render(() => <ActionDialogs />, host);
});

afterEach(() => {
  closeActionDialog();
  dispose?.();
  host.remove();
  for (const n of notify.items()) notify.dismiss(n.key);
  setTransport(undefined);
});

const confirm = () => [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Confirm")!;
const radio = (mode: string) => document.querySelector<HTMLInputElement>(`input[type=radio][value=${mode}]`)!;

describe("update mode dialog", () => {
  it("confirms only another mode, sends it as a merge patch and says so", async () => {
    fake.answers.patch_resource = () => ({});
    openUpdateModeDialog(vpa, "Auto");
    expect(document.body.textContent).toContain("Current mode: Auto");
    expect(radio("Auto").checked).toBe(true);
    expect(confirm().disabled).toBe(true);
    radio("Initial").click();
    expect(confirm().disabled).toBe(false);
    confirm().click();
    await vi.waitFor(() => expect(actionDialog()).toBeUndefined());
    expect(fake.called("patch_resource")).toEqual([{ ...vpa, strategy: "merge", body: '{"spec":{"updatePolicy":{"updateMode":"Initial"}}}' }]);
    expect(notify.items().map((n) => n.description)).toContain("VerticalPodAutoscaler apps/web update mode set to Initial.");
  });

  it("stays open when the patch is refused, leaving the failure to the window", async () => {
    const saved = process.listeners("unhandledRejection");
    process.removeAllListeners("unhandledRejection");
    const reasons: unknown[] = [];
    process.on("unhandledRejection", (r) => reasons.push(r));
    try {
      fake.answers.patch_resource = () => {
        throw { code: 403, message: "forbidden", log: false };
      };
      openUpdateModeDialog(vpa, "Off");
      radio("Recreate").click();
      confirm().click();
      await vi.waitFor(() => expect(reasons).toHaveLength(1));
      expect(actionDialog()?.type).toBe("custom");
      expect(notify.items().filter((n) => !n.leaving)).toHaveLength(0);
    } finally {
      process.removeAllListeners("unhandledRejection");
      for (const l of saved) process.on("unhandledRejection", l);
    }
  });
});
