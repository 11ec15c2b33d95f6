// The emulator parses each write whole before it lets the page paint: long
// output goes to it in slices, so frames keep coming while it is parsed.
const WRITE_SLICE = 32 * 1024;
// Output the emulator holds unparsed, in code units or bytes, that the writer
// still takes at once. The emulator parses what it holds a few milliseconds at
// a time between frames, so with this much in hand (two of the native side's
// longest answers) it always has the next piece when it is ready for it, while
// the next answer travels; past it, writes settle only as it catches up, so
// what comes faster than it parses waits on the native side.
const OUTPUT_BACKLOG = 2 * 1024 * 1024;

// A terminal's output: its text, or its UTF-8 bytes, which the emulator
// decodes itself (a character whose bytes two writes split included).
export type Output = string | Uint8Array;

interface OutputSink {
  write(data: Output, parsed?: () => void): void;
}

// Writes output in slices of at most `slice` code units or bytes, a surrogate
// pair never split (the emulator joins a character's bytes itself); resolves
// once the sink has parsed the last of them.
export function writeInSlices(sink: OutputSink, text: Output, slice = WRITE_SLICE): Promise<void> {
  return new Promise((resolve) => {
    if (!text.length) return resolve();
    for (let at = 0; at < text.length; ) {
      let end = Math.min(text.length, at + slice);
      let piece: Output;
      if (typeof text === "string") {
        const high = text.charCodeAt(end - 1);
        if (end < text.length && end - at > 1 && high >= 0xd800 && high <= 0xdbff) end--;
        piece = text.slice(at, end);
      } else piece = text.subarray(at, end);
      sink.write(piece, end === text.length ? resolve : undefined);
      at = end;
    }
  });
}

// Hands output to the sink in slices as it comes, in order. Each write
// resolves once what the sink holds unparsed is at most `backlog` code units:
// at once while the sink keeps up.
export function createOutputWriter(sink: OutputSink, backlog = OUTPUT_BACKLOG, slice = WRITE_SLICE) {
  let unparsed = 0;
  const waiting: (() => void)[] = [];
  const release = () => {
    while (waiting.length > 0 && unparsed <= backlog) waiting.shift()!();
  };
  return (text: Output): Promise<void> =>
    new Promise((resolve) => {
      unparsed += text.length;
      void writeInSlices(sink, text, slice).then(() => {
        unparsed -= text.length;
        release();
      });
      waiting.push(resolve);
      release();
    });
}
