import { describe, expect, it } from "vitest";
import { celTokens, formatCel } from "./celFormat";

describe("formatCel", () => {
  it.each([
    ["empty", "   ", "-"],
    ["a comparison stays on one line", "object.spec.replicas   <=  5", "object.spec.replicas <= 5"],
    ["call arguments stay inline", "object.metadata.labels.all(k, k.startsWith('app'))", "object.metadata.labels.all(k, k.startsWith('app'))"],
    ["a list after an operator: one element per line", "x in [1, 2, 3]", "x in [\n  1,\n  2,\n  3\n]"],
    ["an empty list stays", "x == []", "x == []"],
    ["an index is inline", "a[0] + b()[1]", "a[0] + b()[1]"],
    ["a map literal opens a block", "{'a': 1, 'b': [2]}", "{\n  'a': 1,\n  'b': [\n    2\n  ]\n}"],
    ["white space after an opening bracket goes", "f(  a ,b)", "f(a ,b)"],
    ["strings keep their spaces and escapes", `'a  ,  b' + "x \\" [ y"`, `'a  ,  b' + "x \\" [ y"`],
    ["an unmatched closer is copied at depth 0", "a) , b", "a) ,\nb"],
    ["an unclosed string runs to the end", "a + 'b  (", "a + 'b  ("],
  ])("%s", (_name, input, expected) => {
    expect(formatCel(input)).toBe(expected);
  });

  it("breaks a long expression before || and && at depth 0 only", () => {
    const long = "object.spec.replicas >= 1 && object.spec.replicas <= 5 && has(object.metadata.labels) || f(a && b)";
    expect(formatCel(long)).toBe(
      "object.spec.replicas >= 1\n&& object.spec.replicas <= 5\n&& has(object.metadata.labels)\n|| f(a && b)",
    );
    expect(formatCel("a && b")).toBe("a && b");
  });

  // Removes white space outside quoted strings, the way a reader compares two layouts.
  const squeeze = (s: string) => {
    let out = "";
    for (let i = 0; i < s.length; i++) {
      const c = s[i];
      if (c === '"' || c === "'") {
        let j = i + 1;
        while (j < s.length && s[j] !== c) j += s[j] === "\\" ? 2 : 1;
        out += s.slice(i, j + 1);
        i = j;
      } else if (!/\s/.test(c)) out += c;
    }
    return out;
  };

  it("never throws and changes only white space outside strings, over random texts", () => {
    const alphabet = "ab1 ,()[]{}'\"\\&|<=!.\n\t";
    let seed = 7;
    const next = () => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed);
    for (let n = 0; n < 2000; n++) {
      let text = "";
      const length = next() % 120;
      for (let i = 0; i < length; i++) text += alphabet[next() % alphabet.length];
      const formatted = formatCel(text);
      if (text.trim() === "") expect(formatted).toBe("-");
      else expect(squeeze(formatted)).toBe(squeeze(text.trim()));
      expect(celTokens(formatted).map((t) => t.text).join("")).toBe(formatted);
    }
  });
});

describe("celTokens", () => {
  it("colours strings, numbers, keywords, calls and operators", () => {
    const colours = celTokens("has(x) && x.size() >= 1.5u || 'a' in y")
      .filter((t) => t.color)
      .map((t) => `${t.text}:${t.color}`);
    expect(colours).toEqual(["has:info", "&&:muted", "size:info", ">=:muted", "1.5u:warning", "||:muted", "'a':success", "in:primary"]);
  });
});
