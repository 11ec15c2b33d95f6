// Lays out a CEL expression for reading: blocks and lists one entry per line,
// calls and indexes inline, long expressions broken before "||" and "&&".
// Total over any text: only white space outside strings changes.

const OPENERS: Record<string, string> = { "(": ")", "[": "]", "{": "}" };
const CLOSERS = new Set([")", "]", "}"]);
const LONG = 80;
const isSpace = (c: string) => c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\f" || c === "\v";
const isWord = (c: string | undefined) => c !== undefined && /[A-Za-z0-9_]/.test(c);

export function formatCel(expression: string): string {
  const text = expression.trim();
  if (text === "") return "-";
  const long = text.length > LONG;
  const stack: boolean[] = []; // true: an inline bracket
  let out = "";
  let lineStart = true;
  const trimEnd = () => {
    out = out.replace(/ +$/, "");
  };
  const lineBreak = () => {
    trimEnd();
    out += "\n" + "  ".repeat(stack.length);
    lineStart = true;
  };
  const emit = (s: string) => {
    out += s;
    lineStart = false;
  };

  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c) j += text[j] === "\\" ? 2 : 1;
      emit(text.slice(i, Math.min(j + 1, text.length)));
      i = j;
      continue;
    }
    if (isSpace(c)) {
      while (i + 1 < text.length && isSpace(text[i + 1])) i++;
      const last = out[out.length - 1];
      if (!lineStart && last !== " " && !(last in OPENERS)) emit(" ");
      continue;
    }
    if (c in OPENERS) {
      if (text[i + 1] === OPENERS[c]) {
        emit(c + text[i + 1]);
        i++;
        continue;
      }
      const last = out[out.length - 1];
      const inline = c === "(" || (c === "[" && (isWord(last) || last === ")" || last === "]"));
      stack.push(inline);
      emit(c);
      if (!inline) lineBreak();
      continue;
    }
    if (CLOSERS.has(c)) {
      const inline = stack.pop();
      if (inline === false) lineBreak();
      emit(c);
      continue;
    }
    if (long && stack.length === 0 && (c === "|" || c === "&") && text[i + 1] === c) {
      lineBreak();
      emit(c + c);
      i++;
      continue;
    }
    if (c === ",") {
      emit(",");
      if (stack[stack.length - 1] !== true) {
        lineBreak();
        while (i + 1 < text.length && isSpace(text[i + 1])) i++;
      }
      continue;
    }
    emit(c);
  }
  return out;
}

export type CelTokenColor = "success" | "warning" | "primary" | "info" | "muted";
interface CelToken {
  text: string;
  color?: CelTokenColor;
}

const KEYWORDS = new Set(["true", "false", "null", "in"]);
const TWO_CHAR_OPERATORS = new Set(["||", "&&", "==", "!=", "<=", ">="]);
const ONE_CHAR_OPERATORS = new Set(["!", "<", ">", "+", "-", "*", "/", "%", "?", ":"]);

// The formatted text cut into coloured tokens; joined, they give the text back.
export function celTokens(formatted: string): CelToken[] {
  const tokens: CelToken[] = [];
  const push = (text: string, color?: CelTokenColor) => {
    const last = tokens[tokens.length - 1];
    if (color === undefined && last && last.color === undefined) last.text += text;
    else tokens.push({ text, color });
  };
  let i = 0;
  while (i < formatted.length) {
    const c = formatted[i];
    if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < formatted.length && formatted[j] !== c) j += formatted[j] === "\\" ? 2 : 1;
      const end = Math.min(j + 1, formatted.length);
      push(formatted.slice(i, end), "success");
      i = end;
      continue;
    }
    const rest = formatted.slice(i);
    const name = /^[A-Za-z_][A-Za-z0-9_]*/.exec(rest);
    if (name) {
      const word = name[0];
      const after = formatted[i + word.length];
      push(word, KEYWORDS.has(word) ? "primary" : after === "(" ? "info" : undefined);
      i += word.length;
      continue;
    }
    const number = /^\d+(\.\d+)?u?/.exec(rest);
    if (number) {
      push(number[0], "warning");
      i += number[0].length;
      continue;
    }
    const two = formatted.slice(i, i + 2);
    if (TWO_CHAR_OPERATORS.has(two)) {
      push(two, "muted");
      i += 2;
      continue;
    }
    push(c, ONE_CHAR_OPERATORS.has(c) ? "muted" : undefined);
    i++;
  }
  return tokens;
}
