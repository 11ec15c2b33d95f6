type Piece = { text: string } | { link: string };

const ADDRESS = /https?:\/\/[^\s"'<>`]+/g;
const TRAILING = /[.,;:!?)\]}]+$/;

// A line of output cut into text and web addresses; an address never ends in
// the punctuation that usually follows it in a sentence.
export function linkify(line: string): Piece[] {
  const pieces: Piece[] = [];
  let at = 0;
  for (const m of line.matchAll(ADDRESS)) {
    const link = m[0].replace(TRAILING, "");
    if (/^https?:\/\/$/.test(link)) continue;
    const start = m.index ?? 0;
    if (start > at) pieces.push({ text: line.slice(at, start) });
    pieces.push({ link });
    at = start + link.length;
  }
  if (at < line.length) pieces.push({ text: line.slice(at) });
  return pieces;
}
