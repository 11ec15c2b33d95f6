// Colour sequences of log text. A sequence is ESC "[", digits and ";", then
// one final character; only "m" sequences carry a colour, looked up whole.
// Any other sequence is removed without taking text with it.

const CLASSES: Record<string, string | null> = {
  "0": null,
  "1": "ansi-bold",
  "2": "ansi-dim",
  "31": "ansi-red",
  "91": "ansi-red",
  "32": "ansi-green",
  "92": "ansi-green",
  "33": "ansi-yellow",
  "93": "ansi-yellow",
  "34": "ansi-blue",
  "94": "ansi-blue",
  "35": "ansi-magenta",
  "95": "ansi-magenta",
  "36": "ansi-cyan",
  "96": "ansi-cyan",
  "90": "ansi-bright-black",
};

export interface Segment {
  text: string;
  cls: string | null;
}

const SEQUENCE = /\x1b\[([0-9;]*)([\x20-\x7e]?)/g;

export function ansiSegments(text: string): Segment[] {
  const out: Segment[] = [];
  let cls: string | null = null;
  let at = 0;
  const push = (s: string) => {
    if (s === "") return;
    const last = out[out.length - 1];
    if (last && last.cls === cls) last.text += s;
    else out.push({ text: s, cls });
  };
  for (const m of text.matchAll(SEQUENCE)) {
    push(text.slice(at, m.index));
    at = m.index + m[0].length;
    if (m[2] === "m" && m[1] in CLASSES) cls = CLASSES[m[1]];
  }
  push(text.slice(at));
  return out;
}

export function stripAnsi(text: string): string {
  return text.includes("\x1b") ? text.replace(SEQUENCE, "") : text;
}
