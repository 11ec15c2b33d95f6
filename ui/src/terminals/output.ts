// The emulator parses each write whole before it lets the page paint: long
// output goes to it in slices, so frames keep coming while it is parsed.
const WRITE_SLICE = 32 * 1024;

interface OutputSink {
  write(data: string, parsed?: () => void): void;
}

// Writes text in slices of at most `slice` code units, a surrogate pair never
// split; resolves once the sink has parsed the last of them.
export function writeInSlices(sink: OutputSink, text: string, slice = WRITE_SLICE): Promise<void> {
  return new Promise((resolve) => {
    if (!text) return resolve();
    for (let at = 0; at < text.length; ) {
      let end = Math.min(text.length, at + slice);
      const high = text.charCodeAt(end - 1);
      if (end < text.length && end - at > 1 && high >= 0xd800 && high <= 0xdbff) end--;
      sink.write(text.slice(at, end), end === text.length ? resolve : undefined);
      at = end;
    }
  });
}
