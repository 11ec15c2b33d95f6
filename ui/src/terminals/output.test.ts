import { Terminal } from "@xterm/xterm";
import { describe, expect, it } from "vitest";
import { createOutputWriter, type Output, writeInSlices } from "./output";

// A sink that parses a write when the test says so.
function sink() {
  const writes: { data: Output; parsed?: () => void }[] = [];
  return { writes, write: (data: Output, parsed?: () => void) => writes.push({ data, parsed }) };
}

describe("writing output in slices", () => {
  it.each([
    ["", 4, []],
    ["abc", 4, ["abc"]],
    ["abcdefghij", 4, ["abcd", "efgh", "ij"]],
    ["abc\u{1F600}def", 4, ["abc", "\u{1F600}de", "f"]],
    ["\u{1F600}\u{1F600}", 3, ["\u{1F600}", "\u{1F600}"]],
  ])("%j in slices of %i: %j", async (text, size, slices) => {
    const s = sink();
    const done = writeInSlices(s, text, size);
    expect(s.writes.map((w) => w.data)).toEqual(slices);
    s.writes.forEach((w) => w.parsed?.());
    await done;
  });

  it("writes bytes in slices as they fall, and the emulator joins a character's bytes that two slices split", async () => {
    const s = sink();
    void writeInSlices(s, new TextEncoder().encode("a€b"), 2);
    expect(s.writes.map((w) => Array.from(w.data as Uint8Array))).toEqual([[0x61, 0xe2], [0x82, 0xac], [0x62]]);

    const emulator = new Terminal({ cols: 40, rows: 2 });
    await writeInSlices(emulator, new TextEncoder().encode("x€ü𝄞".repeat(3)), 4);
    expect(emulator.buffer.active.getLine(0)?.translateToString(true)).toBe("x€ü𝄞".repeat(3));
    emulator.dispose();
  });

  it("resolves once the last slice is parsed", async () => {
    const s = sink();
    let resolved = false;
    void writeInSlices(s, "abcdefgh", 4).then(() => (resolved = true));
    expect(s.writes.map((w) => w.parsed === undefined)).toEqual([true, false]);
    await Promise.resolve();
    expect(resolved).toBe(false);
    s.writes[1].parsed?.();
    await Promise.resolve();
    expect(resolved).toBe(true);
  });
});

describe("handing output to the emulator as it comes", () => {
  it("takes writes at once while little waits unparsed, then only as the emulator catches up, in order", async () => {
    const s = sink();
    const write = createOutputWriter(s, 6, 4);
    const taken: string[] = [];
    const settle = () => new Promise((r) => setTimeout(r, 0));
    for (const text of ["abc", "def", "ghi"]) void write(text).then(() => taken.push(text));
    await settle();
    // All of it is with the emulator; the third write brought it past the backlog.
    expect(s.writes.map((w) => w.data)).toEqual(["abc", "def", "ghi"]);
    expect(taken).toEqual(["abc", "def"]);
    s.writes[0].parsed?.();
    await settle();
    expect(taken).toEqual(["abc", "def", "ghi"]);
    const last = write("jklmnopq");
    await settle();
    expect(s.writes.slice(3).map((w) => w.data)).toEqual(["jklm", "nopq"]);
    let done = false;
    void last.then(() => (done = true));
    s.writes[1].parsed?.();
    s.writes[2].parsed?.();
    await settle();
    expect(done).toBe(false);
    s.writes[4].parsed?.();
    await settle();
    expect(done).toBe(true);
  });
});
