// English counts in the interface's texts.

// The plural rule of counts: the word itself for one, else its plural.
export function plural(word: string, count: number): string {
  if (count === 1) return word;
  const vowel = (c: string | undefined) => c !== undefined && "aeiou".includes(c.toLowerCase());
  const before = word.at(-2);
  if (word.endsWith("y")) return vowel(before) ? `${word}s` : `${word.slice(0, -1)}ies`;
  if (word.endsWith("o")) return vowel(before) ? `${word}s` : `${word}es`;
  if (/(s|ch|sh|x|z)$/.test(word)) return `${word}es`;
  if (word.endsWith("fe")) return `${word.slice(0, -2)}ves`;
  if (word.endsWith("f")) return `${word.slice(0, -1)}ves`;
  return `${word}s`;
}

export function countText(count: number, word: string): string {
  return `${count} ${plural(word, count)}`;
}
