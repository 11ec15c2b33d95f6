// Checks that the UI reaches the native side only through the typed commands
// of src/command/commands.ts: prints every other module that imports the raw
// invoke, calls an invoke with a command's name, or names a command in a
// string, and exits 1 when there is one. Tests are left out, and so are the
// modules only tests import (fakes and test support).
import { readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { importLines, isTest, resolveImport, sourceFiles } from "./sources.mjs";

const root = resolve(process.argv[2] ?? "src");
const DECLARATIONS = join(root, "command", "commands.ts");
const RAW = join(root, "ipc", "invoke.ts");
// The modules that hand the raw invoke on.
const RAW_EXPORTERS = new Set([RAW, join(root, "ipc", "index.ts"), join(root, "command", "index.ts")]);

// The command names: the keys of the Commands interface.
const declarations = readFileSync(DECLARATIONS, "utf8");
const table = /\nexport interface Commands \{\n([\s\S]*?)\n\}/.exec(declarations)?.[1];
if (!table) {
  console.log(`${relative(root, DECLARATIONS)}: no Commands interface`);
  process.exit(1);
}
const names = new Set([...table.matchAll(/^\s+"?([\w:|-]+)"?\s*:\s*Entry</gm)].map((m) => m[1]));

// A shell facility's command has this form even when the table lacks it.
const FACILITY = /^plugin:[\w-]+\|[\w-]+$/;
const STRING = /(["'`])((?:\\.|(?!\1)[^\\\n])*)\1/g;
const RAW_CALL = /\binvoke\s*(?:<[^>()]*>)?\s*\(\s*["'`]/g;

const files = sourceFiles(root);
const importers = new Map();
for (const file of files)
  for (const { spec } of importLines(readFileSync(file, "utf8"))) {
    const target = resolveImport(file, spec);
    if (target) importers.set(target, [...(importers.get(target) ?? []), file]);
  }
const testOnly = (file) => isTest(file) || (importers.has(file) && importers.get(file).every(isTest));

const problems = [];
const lineAt = (text, index) => text.slice(0, index).split("\n").length;
for (const file of files) {
  if (testOnly(file) || file === DECLARATIONS || file === RAW) continue;
  const text = readFileSync(file, "utf8");
  const where = (index) => `${relative(root, file)}:${lineAt(text, index)}`;
  for (const { spec, line, statement } of importLines(text)) {
    const target = resolveImport(file, spec);
    if (!target || !RAW_EXPORTERS.has(target)) continue;
    const clause = /\{([^}]*)\}/.exec(statement)?.[1] ?? "";
    if (clause.split(",").some((item) => item.trim().split(/\s+as\s+/)[0] === "invoke"))
      problems.push(`${relative(root, file)}:${line} imports the raw invoke`);
  }
  for (const m of text.matchAll(RAW_CALL)) problems.push(`${where(m.index)} calls invoke with a command's name`);
  for (const m of text.matchAll(STRING)) {
    const s = m[2];
    if (names.has(s) || FACILITY.test(s)) problems.push(`${where(m.index)} names the command ${s}`);
  }
}

for (const p of problems) console.log(p);
console.log(`${names.size} commands declared; ${problems.length} calls around them`);
process.exit(problems.length ? 1 : 0);
