import { describe, expect, it } from "vitest";
import { frameQueue } from "./frameQueue";

function manual() {
  const asked: (() => void)[] = [];
  const frames = frameQueue((run) => asked.push(run), () => asked.splice(0));
  const frame = () => asked.shift()?.();
  return { frames, frame, asked };
}

describe("frameQueue", () => {
  it("runs each key's latest work once in the next frame, updates before the last writes", () => {
    const { frames, frame, asked } = manual();
    const ran: string[] = [];
    frames.last("end", () => ran.push("end"));
    frames.soon("a", () => ran.push("a1"));
    frames.soon("a", () => ran.push("a2"));
    frames.soon("b", () => {
      ran.push("b");
      frames.soon("c", () => ran.push("c")); // asked for by an update: this frame
    });
    expect(asked).toHaveLength(1);
    frame();
    expect(ran).toEqual(["a2", "b", "c", "end"]);
    expect(asked).toHaveLength(0);
  });

  it("leaves work asked for by a last write to the frame after; dispose drops what waits", () => {
    const { frames, frame, asked } = manual();
    const ran: string[] = [];
    frames.last("end", () => frames.last("again", () => ran.push("again")));
    frame();
    expect(ran).toEqual([]);
    expect(asked).toHaveLength(1);
    frame();
    expect(ran).toEqual(["again"]);
    frames.soon("a", () => ran.push("a"));
    frames.dispose();
    frame();
    expect(ran).toEqual(["again"]);
  });
});
