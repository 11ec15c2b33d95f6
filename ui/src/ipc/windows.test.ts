import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { closeWindow, openWindow, setWindowFacility, setWindowTitle } from "../frame/windows";
import { setTransport } from ".";
import { FakeTransport } from "./fakeTransport";

let fake: FakeTransport;
beforeEach(() => {
  fake = new FakeTransport("main-abc");
  Object.assign(fake.answers, {
    "plugin:window|scale_factor": () => 1.5,
    "plugin:window|outer_position": () => ({ x: 150, y: 150 }),
    "plugin:window|outer_size": () => ({ width: 2100, height: 1350 }),
    "plugin:webview|create_webview_window": () => null,
    "plugin:window|set_title": () => null,
    "plugin:window|close": () => null,
  });
  setTransport(fake);
});
afterEach(() => {
  setTransport(undefined);
  setWindowFacility(undefined);
});

describe("window operations through the shell", () => {
  it("asks about the calling window and creates the new one in logical pixels", async () => {
    const label = await openWindow("/explore/prod?path=%2Fv1%2FPod");
    for (const query of ["scale_factor", "outer_position", "outer_size"])
      expect(fake.called(`plugin:window|${query}`)).toEqual([{ label: "main-abc" }]);
    const [{ options }] = fake.called("plugin:webview|create_webview_window") as { options: Record<string, unknown> }[];
    expect(options).toMatchObject({
      label,
      url: "/explore/prod?path=%2Fv1%2FPod",
      title: "Tessaryn",
      x: 300,
      y: 150,
      width: 1400,
      height: 900,
      minWidth: 1000,
      minHeight: 500,
      resizable: true,
      decorations: true,
      visible: true,
      fullscreen: false,
    });
    expect(label).toMatch(/^main-[A-Za-z0-9]{20}$/);
  });

  it("sets the title and closes the calling window", async () => {
    await setWindowTitle("Pods");
    await closeWindow();
    expect(document.title).toBe("Pods");
    expect(fake.called("plugin:window|set_title")).toEqual([{ label: "main-abc", value: "Pods" }]);
    expect(fake.called("plugin:window|close")).toEqual([{ label: "main-abc" }]);
  });

  it("rejects with the shell's refusal when the window cannot be created", async () => {
    fake.answers["plugin:webview|create_webview_window"] = () => {
      throw "the window could not be created";
    };
    await expect(openWindow()).rejects.toBe("the window could not be created");
  });
});
