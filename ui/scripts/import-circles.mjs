// Lists the import circles among the UI's modules (static imports and
// re-exports, types included; tests left out) and exits 1 when there is one.
// A dynamic import() is a load on demand, not a circle.
import { readFileSync } from "node:fs";
import { relative, resolve } from "node:path";
import { importLines, isTest, resolveImport, sourceFiles } from "./sources.mjs";

const root = resolve(process.argv[2] ?? "src");
const files = sourceFiles(root).filter((f) => !isTest(f));

const edges = new Map();
for (const f of files) {
  const text = readFileSync(f, "utf8");
  const out = new Set();
  for (const { spec } of importLines(text)) {
    const t = resolveImport(f, spec);
    if (t) out.add(t);
  }
  edges.set(f, [...out]);
}
// Strongly connected components (Tarjan): each with more than one module is a circle.
let index = 0;
const idx = new Map(), low = new Map(), stack = [], on = new Set(), circles = [];
function visit(v) {
  idx.set(v, index); low.set(v, index); index++; stack.push(v); on.add(v);
  for (const w of edges.get(v) ?? []) {
    if (!idx.has(w)) { visit(w); low.set(v, Math.min(low.get(v), low.get(w))); }
    else if (on.has(w)) low.set(v, Math.min(low.get(v), idx.get(w)));
  }
  if (low.get(v) === idx.get(v)) {
    const c = [];
    let w;
    do { w = stack.pop(); on.delete(w); c.push(w); } while (w !== v);
    if (c.length > 1 || (edges.get(v) ?? []).includes(v)) circles.push(c);
  }
}
for (const f of files) if (!idx.has(f)) visit(f);
for (const c of circles) console.log(`${c.length} modules: ${c.map((f) => relative(root, f)).sort().join(" ")}`);
console.log(`${circles.length} import circles`);
process.exit(circles.length ? 1 : 0);
