// The list filter's query language: words, "quoted phrases", /regular
// expressions/, "!" for NOT, "|" for OR, blanks for AND and parentheses for
// groups. A query that cannot be parsed, like an empty one, matches every row.

type FilterNode =
  | { type: "all" }
  | { type: "text"; text: string } // a literal substring
  | { type: "pattern"; pattern: RegExp } // a word with "*" or a regular expression
  | { type: "not"; node: FilterNode }
  | { type: "and"; nodes: FilterNode[] }
  | { type: "or"; nodes: FilterNode[] };

export interface Filter {
  // The query as given; two filters with the same text match alike.
  text: string;
  node: FilterNode;
  // The query asks for "status=..." or "reason=...": the searched text then
  // holds those parts too.
  status: boolean;
  reason: boolean;
}

type Token =
  | { kind: "or" | "not" | "open" | "close" }
  | { kind: "term"; node: FilterNode };

const ALL: FilterNode = { type: "all" };
const OPERATORS: Record<string, "or" | "not" | "open" | "close" | undefined> = {
  "|": "or",
  "!": "not",
  "(": "open",
  ")": "close",
};
const DELIMITERS = new Set(["|", "!", "(", ")", '"']);
// Groups nest at most this deep; a deeper query is taken as unparsable.
const MOST_NESTED = 100;
const isBlank = (c: string) => /\s/.test(c);

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");

function wordNode(word: string): FilterNode {
  const text = word.toLowerCase();
  if (!text.includes("*")) return { type: "text", text };
  return { type: "pattern", pattern: new RegExp(text.split("*").map(escapeRegExp).join(".*")) };
}

// The closing "/" of a regular expression that opens at `start`, skipping
// slashes after a backslash; -1 when there is none.
function closingSlash(query: string, start: number): number {
  for (let i = start + 1; i < query.length; i++) {
    if (query[i] === "\\" && query[i + 1] === "/") i++;
    else if (query[i] === "/") return i;
  }
  return -1;
}

function regexNode(body: string): FilterNode {
  try {
    return { type: "pattern", pattern: new RegExp(body.replace(/\\\//g, "/"), "im") };
  } catch {
    return ALL; // an invalid expression matches every row
  }
}

function tokenize(query: string): Token[] {
  const tokens: Token[] = [];
  let i = 0;
  while (i < query.length) {
    const c = query[i];
    const operator = OPERATORS[c];
    if (isBlank(c) || operator) {
      if (operator) tokens.push({ kind: operator });
      i++;
    } else if (c === '"') {
      const end = query.indexOf('"', i + 1);
      const phrase = query.slice(i + 1, end < 0 ? query.length : end);
      tokens.push({ kind: "term", node: { type: "text", text: phrase.toLowerCase() } });
      i = end < 0 ? query.length : end + 1;
    } else if (c === "/" && closingSlash(query, i) > i) {
      const end = closingSlash(query, i);
      tokens.push({ kind: "term", node: regexNode(query.slice(i + 1, end)) });
      i = end + 1;
    } else {
      let end = i;
      while (end < query.length && !isBlank(query[end]) && !DELIMITERS.has(query[end])) end++;
      tokens.push({ kind: "term", node: wordNode(query.slice(i, end)) });
      i = end;
    }
  }
  return tokens;
}

class Unparsable extends Error {}

// expression := and-group ("|" and-group)*
// and-group  := term*            (empty: everything)
// term       := "!" primary | "!" (at the end of a group: everything) | primary
// primary    := "(" expression [")"] | phrase | regular expression | word
function parseTokens(tokens: Token[]): FilterNode {
  let at = 0;
  let depth = 0;
  const peek = () => tokens[at];
  const groupEnds = () => at >= tokens.length || peek().kind === "or" || peek().kind === "close";

  function expression(): FilterNode {
    const groups = [andGroup()];
    while (peek()?.kind === "or") {
      at++;
      groups.push(andGroup());
    }
    return groups.length === 1 ? groups[0] : { type: "or", nodes: groups };
  }
  function andGroup(): FilterNode {
    const terms: FilterNode[] = [];
    while (!groupEnds()) terms.push(term());
    if (terms.length === 0) return ALL;
    return terms.length === 1 ? terms[0] : { type: "and", nodes: terms };
  }
  function term(): FilterNode {
    if (peek().kind !== "not") return primary();
    at++;
    if (groupEnds()) return ALL;
    return { type: "not", node: primary() };
  }
  function primary(): FilterNode {
    const token = tokens[at++];
    if (token.kind === "term") return token.node;
    if (token.kind === "open") {
      if (++depth > MOST_NESTED) throw new Unparsable();
      const inner = expression();
      depth--;
      if (peek()?.kind === "close") at++;
      return inner;
    }
    throw new Unparsable();
  }

  const node = expression();
  if (at < tokens.length) throw new Unparsable(); // a ")" without its "("
  return node;
}

export function parseFilter(text: string): Filter {
  const query = text.trim();
  const lower = query.toLowerCase();
  let node: FilterNode = ALL;
  try {
    node = query === "" ? ALL : parseTokens(tokenize(query));
  } catch (e) {
    if (!(e instanceof Unparsable)) throw e;
  }
  return { text: query, node, status: lower.includes("status="), reason: lower.includes("reason=") };
}

function matches(node: FilterNode, text: string): boolean {
  switch (node.type) {
    case "all":
      return true;
    case "text":
      return text.includes(node.text);
    case "pattern":
      return node.pattern.test(text);
    case "not":
      return !matches(node.node, text);
    case "and":
      return node.nodes.every((n) => matches(n, text));
    case "or":
      return node.nodes.some((n) => matches(n, text));
  }
}

// Whether a row whose searched text (lower-cased, see searchText.ts) is given matches.
export function matchRow(filter: Filter, searchText: string): boolean {
  return matches(filter.node, searchText);
}
