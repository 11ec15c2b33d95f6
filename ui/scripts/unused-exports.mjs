// Lists the UI's modules that nothing loads and the exports that nothing
// imports, and exits 1 when there is one. With --fix it first drops the
// export of each name its module uses itself and takes unimported names out of
// export lists; a declaration that nothing uses at all is left to be deleted
// by hand.
//
// A module is loaded when src/index.tsx or a worker it starts reaches it, or
// a test or the test runner's setup does (static and dynamic imports and
// re-exports). An export is imported when a module names it in an import,
// through any chain of re-exports, or loads its module with import(). Tests
// count as importers: an export that only tests use is the seam they test a
// module through (a fake store, a clock, one step of a larger function).
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { importLines, isTest, resolveImport, sourceFiles, testSetupFiles } from "./sources.mjs";

const args = process.argv.slice(2);
const fix = args.includes("--fix");
const root = resolve(args.find((a) => !a.startsWith("--")) ?? "src");
const ENTRY = join(root, "index.tsx");

const DECLARED = /(?:^|\n)[ \t]*export\s+(?:declare\s+)?(?:async\s+)?(?:function\*?|const|let|var|class|abstract\s+class|interface|type|enum)\s+([A-Za-z_$][\w$]*)/g;
const DEFAULT = /(?:^|\n)[ \t]*export\s+default\b/g;
const LIST = /(?:^|\n)[ \t]*export\s+(?:type\s+)?\{([^}]*)\}(\s*from\s*["']([^"']+)["'])?/g;
const STAR = /(?:^|\n)[ \t]*export\s+\*\s+(?:as\s+([A-Za-z_$][\w$]*)\s+)?from\s*["']([^"']+)["']/g;
const IMPORT_CLAUSE = /^import\s+(?:type\s+)?([\s\S]*?)\s+from\s/;
const DYNAMIC = /\bimport\(\s*["']([^"']+)["']\s*\)/g;
const WORKER = /new URL\(\s*["'](\.[^"']+)["']\s*,\s*import\.meta\.url\s*\)/g;

const lineOf = (text, index) => text.slice(0, index).split("\n").length;
// "a", "b as c", "type d", "default as X" → [imported or local name, exported or bound name].
const listItems = (list) =>
  list
    .split(",")
    .map((s) => s.trim().replace(/^type\s+/, ""))
    .filter(Boolean)
    .map((item) => {
      const [from, to = from] = item.split(/\s+as\s+/);
      return [from, to];
    });

// Per module: its own exports (name → line), named re-exports (name → the
// module and name they forward), star re-exports, what it imports, and the
// export statements that name each export (for --fix).
const modules = new Map();
for (const file of sourceFiles(root)) {
  const text = readFileSync(file, "utf8");
  const m = { text, locals: new Map(), named: new Map(), stars: [], imports: [], dynamic: [], declarations: new Map(), lists: [] };
  for (const d of text.matchAll(DECLARED)) {
    m.locals.set(d[1], lineOf(text, d.index + d[0].length));
    m.declarations.set(d[1], d.index + d[0].indexOf("export"));
  }
  for (const d of text.matchAll(DEFAULT)) m.locals.set("default", lineOf(text, d.index + d[0].length));
  for (const l of text.matchAll(LIST)) {
    const line = lineOf(text, l.index + l[0].length);
    const target = l[3] && resolveImport(file, l[3]);
    m.lists.push({ index: l.index, text: l[0], list: l[1] });
    for (const [from, to] of listItems(l[1])) {
      if (!l[2]) m.locals.set(to, line);
      else if (target) m.named.set(to, { file: target, name: from, line });
    }
  }
  for (const s of text.matchAll(STAR)) {
    const target = resolveImport(file, s[2]);
    if (!target) continue;
    if (s[1]) m.named.set(s[1], { file: target, name: "*", line: lineOf(text, s.index + s[0].length) });
    else m.stars.push(target);
  }
  for (const { spec, statement } of importLines(text)) {
    const target = resolveImport(file, spec);
    if (!target) continue;
    if (statement.startsWith("export")) {
      m.imports.push({ file: target, names: [] });
      continue;
    }
    const clause = IMPORT_CLAUSE.exec(statement)?.[1] ?? "";
    const names = [];
    for (const part of clause.split(/,(?![^{]*\})/).map((s) => s.trim())) {
      if (!part) continue;
      if (part.startsWith("*")) names.push("*");
      else if (part.startsWith("{")) names.push(...listItems(part.slice(1, part.lastIndexOf("}"))).map(([from]) => from));
      else names.push("default");
    }
    m.imports.push({ file: target, names });
  }
  for (const d of text.matchAll(DYNAMIC)) {
    const target = resolveImport(file, d[1]);
    if (target) m.dynamic.push(target);
  }
  for (const w of text.matchAll(WORKER)) {
    const target = resolveImport(file, w[1]);
    if (target) m.dynamic.push(target);
  }
  modules.set(file, m);
}

// Every name a module exports, its star re-exports included.
const names = new Map();
function exportedNames(file, seen = new Set()) {
  if (names.has(file)) return names.get(file);
  const m = modules.get(file);
  const out = new Set();
  if (!m || seen.has(file)) return out;
  seen.add(file);
  for (const n of m.locals.keys()) out.add(n);
  for (const n of m.named.keys()) out.add(n);
  for (const star of m.stars) for (const n of exportedNames(star, seen)) if (n !== "default") out.add(n);
  names.set(file, out);
  return out;
}

const used = new Set();
function use(file, name) {
  if (name === "*") {
    for (const n of exportedNames(file)) use(file, n);
    return;
  }
  const key = `${file}\0${name}`;
  if (used.has(key)) return;
  used.add(key);
  const m = modules.get(file);
  if (!m || m.locals.has(name)) return;
  const forward = m.named.get(name);
  if (forward) return use(forward.file, forward.name);
  for (const star of m.stars) if (exportedNames(star).has(name)) use(star, name);
}

// What the application loads, and what only the tests do.
function reach(starts) {
  const seen = new Set();
  const queue = [...starts];
  while (queue.length) {
    const f = queue.pop();
    if (seen.has(f) || !modules.has(f)) continue;
    seen.add(f);
    const m = modules.get(f);
    queue.push(...m.imports.map((i) => i.file), ...m.dynamic, ...m.stars, ...[...m.named.values()].map((n) => n.file));
  }
  return seen;
}
const app = reach([ENTRY]);
const tested = reach([...modules.keys()].filter(isTest).concat(testSetupFiles(dirname(root))));

for (const m of modules.values()) {
  for (const i of m.imports) for (const n of i.names) use(i.file, n);
  for (const d of m.dynamic) use(d, "*");
}

// More than one mention of the name outside comments, not counting a
// property of that name (".name"; a spread "...name" is a mention).
const withoutComments = (text) => text.replace(/\/\*[\s\S]*?\*\/|(?<![:"'`\w])\/\/[^\n]*/g, "");
const usedInside = (text, name) => (withoutComments(text).match(new RegExp(`(?<![\\w$])(?<!(?<!\\.\\.)\\.)${name.replace(/\$/g, "\\$")}(?![\\w$])`, "g")) ?? []).length > 1;

// The module's text without the export of the names given: a declaration its
// module uses keeps its code, and a list loses those items (or the statement,
// when none is left).
function withoutExports(m, drop) {
  const edits = [];
  for (const name of drop) {
    const at = m.declarations.get(name);
    if (at !== undefined && usedInside(m.text, name)) edits.push({ at, end: at + /^export\s+/.exec(m.text.slice(at))[0].length, text: "" });
  }
  for (const l of m.lists) {
    const items = l.list.split(",").map((s) => s.trim()).filter(Boolean);
    const kept = items.filter((item) => !drop.has(item.replace(/^type\s+/, "").split(/\s+as\s+/).at(-1)));
    if (kept.length === items.length) continue;
    const start = l.index + l.text.indexOf("export");
    let end = l.index + l.text.length;
    if (kept.length === 0) {
      while (end < m.text.length && m.text[end] !== "\n") end++;
      edits.push({ at: start, end: end + 1, text: "" });
    } else edits.push({ at: l.index + l.text.indexOf("{"), end: l.index + l.text.indexOf("}") + 1, text: `{ ${kept.join(", ")} }` });
  }
  let text = m.text;
  for (const e of edits.sort((a, b) => b.at - a.at)) text = text.slice(0, e.at) + e.text + text.slice(e.end);
  return text;
}

const unused = [];
const unloaded = [];
for (const [file, m] of modules) {
  if (isTest(file)) continue;
  const where = relative(root, file);
  if (!app.has(file) && !tested.has(file)) {
    unloaded.push(where);
    continue;
  }
  const declared = [...m.locals.entries(), ...[...m.named.entries()].map(([n, f]) => [n, f.line])];
  const drop = new Set(declared.filter(([name]) => !used.has(`${file}\0${name}`)).map(([name]) => name));
  if (fix && drop.size > 0) {
    const text = withoutExports(m, drop);
    if (text !== m.text) {
      writeFileSync(file, text);
      m.text = text;
    }
  }
  for (const [name, line] of declared) {
    if (!drop.has(name)) continue;
    // What --fix left: a declaration nothing uses, or an export default.
    if (fix && !(m.declarations.has(name) && !usedInside(m.text, name)) && name !== "default") continue;
    unused.push(`${where}:${line} ${name}`);
  }
}
for (const f of unloaded) console.log(`${f}: nothing loads this module`);
for (const u of unused) console.log(u);
console.log(`${unloaded.length} modules nothing loads, ${unused.length} exports nothing imports`);
process.exit(unloaded.length + unused.length ? 1 : 0);
