// Checks that the UI's folders import downwards only, along the ladder that
// layers.json declares (tests and the test runner's setup left out): prints
// every import line that runs up the ladder, and exits 1 when one of them is
// not among the declared exceptions, when a declared exception no longer
// happens (take it off the list), or when a folder of code or a file at the
// top of src has no layer.
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { importLines, isTest, resolveImport, sourceFiles, testSetupFiles } from "./sources.mjs";

const root = resolve(process.argv[2] ?? "src");
const { layers, exceptions } = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "layers.json"), "utf8"));

const level = new Map();
layers.forEach((layer, i) => layer.members.forEach((member) => level.set(member, i)));
// A module's place: its folder under src, or its own name for a file at the top.
const memberOf = (file) => relative(root, file).split("/")[0];

const setup = new Set(testSetupFiles(dirname(root)));
const problems = [];
for (const name of readdirSync(root, { withFileTypes: true })) {
  const member = name.name;
  const code = name.isDirectory() ? sourceFiles(join(root, member)).length > 0 : /\.tsx?$/.test(member) && !isTest(member) && !member.endsWith(".d.ts");
  if (code && !level.has(member) && !setup.has(join(root, member))) problems.push(`${member}: in no layer`);
}

const declared = new Map();
for (const group of exceptions) for (const importer of group.importers) declared.set(`${importer} ${group.target}`, group);

const upward = [];
const seen = new Set();
for (const file of sourceFiles(root)) {
  if (isTest(file) || setup.has(file)) continue;
  for (const { spec, line } of importLines(readFileSync(file, "utf8"))) {
    const target = resolveImport(file, spec);
    if (!target || !/\.tsx?$/.test(target)) continue;
    const from = level.get(memberOf(file));
    const to = level.get(memberOf(target));
    if (from === undefined || to === undefined || to <= from) continue;
    const importer = relative(root, file);
    const key = `${importer} ${relative(root, target)}`;
    seen.add(key);
    upward.push({ where: `${importer}:${line}`, target: relative(root, target), from, to, declared: declared.has(key) });
  }
}

for (const u of upward)
  console.log(`${u.declared ? " " : "!"} ${u.where} → ${u.target} (${layers[u.from].name} → ${layers[u.to].name})`);
for (const u of upward) if (!u.declared) problems.push(`${u.where} imports ${u.target}, a layer up, and is no declared exception`);
for (const [key, group] of declared) if (!seen.has(key)) problems.push(`${key.split(" ")[0]} no longer imports ${group.target}: take it off the exceptions`);

const byTarget = new Map();
for (const u of upward) byTarget.set(u.target, (byTarget.get(u.target) ?? 0) + 1);
const top = [...byTarget].sort((a, b) => b[1] - a[1]).slice(0, 5);
console.log(`${upward.length} import lines run up the layers, ${upward.filter((u) => u.declared).length} of them declared${top.length ? `; most to ${top.map(([t, n]) => `${t} (${n})`).join(", ")}` : ""}`);
for (const p of problems) console.log(p);
process.exit(problems.length ? 1 : 0);
