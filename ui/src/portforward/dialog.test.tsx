import { createRoot } from "solid-js";
import { render } from "solid-js/web";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "../ipc";
import { FakeTransport } from "../ipc/fakeTransport";
import { diskCache } from "../state/diskCache";
import { keys } from "../state/keys";
import { identityConverter, registerRowConverter, resourceCache } from "../watch";
import { createForwardList, PORTFORWARD_EVENT, type PortForward } from "./forwards";
import { closePortForward, openPortForward } from "./portForwardDialog";
import { PortForwardDialog } from "./PortForwardDialog";

registerRowConverter("v1", "Pod", identityConverter);

let fake: FakeTransport;
let host: HTMLElement;
let dispose: (() => void) | undefined;

const ref = { context: "c1", apiVersion: "v1", kind: "Pod", namespace: "default", name: "web-0" };

beforeEach(async () => {
  fake = new FakeTransport();
  setTransport(fake);
  await diskCache().onReady;
  resourceCache().add({
    apiVersion: "v1",
    kind: "Pod",
    metadata: { name: "web-0", namespace: "default", uid: "u1" },
    headers: { context: "c1" },
    spec: { containers: [{ name: "app", ports: [{ containerPort: 8080 }] }] },
  });
  host = document.createElement("div");
  document.body.append(host);
});

afterEach(() => {
  closePortForward();
  dispose?.();
  dispose = undefined;
  host.remove();
  resourceCache().reset();
  setTransport(undefined);
});

const localPortField = () => document.querySelector<HTMLInputElement>('input[aria-label="Local Port"]')!;
const startButton = () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Start Port Forward")!;
const typeLocalPort = (value: string) => {
  localPortField().value = value;
  localPortField().dispatchEvent(new InputEvent("input", { bubbles: true }));
};

describe("port-forward dialog", () => {
  it("judges only the port shown: a late answer for an earlier value is ignored", async () => {
    const answers = new Map<number, (free: boolean) => void>();
    fake.answers.is_port_available = ({ port }) => new Promise((r) => answers.set(port as number, r));
    dispose = render(() => <PortForwardDialog />, host);
    openPortForward(ref);
    await vi.waitFor(() => expect(localPortField().value).toBe("8080"));
    typeLocalPort("5912");
    typeLocalPort("59123");
    answers.get(59123)!(true);
    await Promise.resolve();
    answers.get(5912)!(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(document.body.textContent).not.toContain("is not available.");
    expect(startButton().disabled).toBe(false);
    answers.get(8080)!(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(startButton().disabled).toBe(false);
  });

  it("refuses ports out of range without asking, and says so", async () => {
    fake.answers.is_port_available = () => true;
    dispose = render(() => <PortForwardDialog />, host);
    openPortForward(ref);
    await vi.waitFor(() => expect(localPortField().value).toBe("8080"));
    const asked = fake.called("is_port_available").length;
    for (const port of ["80", "70000"]) {
      typeLocalPort(port);
      await vi.waitFor(() => expect(document.body.textContent).toContain(`Port ${port} is not available.`));
      expect(startButton().disabled).toBe(true);
    }
    expect(fake.called("is_port_available")).toHaveLength(asked);
  });

  it("remembers the port before starting, stays disabled while the start runs, then opens the address", async () => {
    fake.answers.is_port_available = () => true;
    let finish!: () => void;
    fake.answers.start_portforward = () => new Promise<null>((r) => (finish = () => r(null)));
    fake.answers["plugin:shell|open"] = () => null;
    dispose = render(() => <PortForwardDialog />, host);
    openPortForward(ref);
    await vi.waitFor(() => expect(startButton().disabled).toBe(false));
    typeLocalPort("31000");
    await vi.waitFor(() => expect(startButton().disabled).toBe(false));
    startButton().click();
    await vi.waitFor(() => expect(fake.called("start_portforward")).toHaveLength(1));
    expect(startButton().disabled).toBe(true);
    startButton().click();
    expect(fake.called("start_portforward")).toHaveLength(1);
    const [args] = fake.called("start_portforward");
    expect(args).toMatchObject({ context: "c1", apiVersion: "v1", kind: "Pod", namespace: "default", resourceName: "web-0", labelSelector: "", targetPort: "8080", localPort: 31000 });
    expect(args.id).toMatch(/^[A-Za-z0-9]{12}$/);
    expect(diskCache().getItem(keys.portForwardLocalPort("c1", "Pod", "default", "web-0", "8080"))).toBe("31000");
    finish();
    await vi.waitFor(() => expect(fake.called("plugin:shell|open")).toEqual([{ path: "http://localhost:31000/" }]));
    await vi.waitFor(() => expect(startButton()).toBeUndefined());
  });
});

describe("forward list", () => {
  const forward = (id: string): PortForward => ({ id, context: "c", kind: "Pod", namespace: "n", name: id, pod_name: id, target_port: 80, local_port: 59001 });

  it("reads the list, takes each event's list and reads again after a reset", async () => {
    let native = [forward("a")];
    fake.answers.list_all_portforward = () => native;
    const list = createRoot(() => createForwardList());
    await vi.waitFor(() => expect(list.forwards().map((f) => f.id)).toEqual(["a"]));
    fake.emit(PORTFORWARD_EVENT, "all", [forward("a"), forward("b")]);
    expect(list.forwards().map((f) => f.id)).toEqual(["a", "b"]);
    native = [];
    fake.emit("tessaryn:reset", "all", null);
    await vi.waitFor(() => expect(list.forwards()).toEqual([]));
    list.dispose();
  });
});
