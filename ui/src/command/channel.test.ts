import { afterEach, expect, it } from "vitest";
import { setTransport, type Transport } from "../ipc";
import { Channel } from "./channel";
import { nextRethrown } from "./rethrown";

afterEach(() => setTransport(undefined));

it("keeps delivering after a handler throws and rethrows the failure outside it", async () => {
  const handlers = new Map<number, (m: unknown) => void>();
  const transport: Transport = {
    label: "main",
    invoke: async () => null,
    registerChannel: (id, fn) => void handlers.set(id, fn),
    unregisterChannel: (id) => void handlers.delete(id),
    listen: () => () => {},
  };
  setTransport(transport);
  const seen: number[] = [];
  const ch = new Channel<number>((m) => {
    seen.push(m);
    if (m === 1) throw new Error("bad message");
  });
  const rethrown = nextRethrown();
  handlers.get(ch.id)!(1);
  handlers.get(ch.id)!(2);
  expect(seen).toEqual([1, 2]);
  expect(String(await rethrown)).toBe("Error: bad message");
});
