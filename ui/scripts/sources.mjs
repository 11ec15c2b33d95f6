// The UI's modules as the checks in this folder read them: every .ts and .tsx
// file under a root (declaration files left out), and the local module an
// import names.
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

export const isTest = (file) => /\.(test|bench)\.tsx?$/.test(file);

// The test runner's setup files (vite.config.ts), test code that no test imports.
export function testSetupFiles(uiDir) {
  const config = readFileSync(join(uiDir, "vite.config.ts"), "utf8");
  const list = /setupFiles:\s*\[([^\]]*)\]/.exec(config)?.[1] ?? "";
  return [...list.matchAll(/["']([^"']+)["']/g)].map((m) => resolve(uiDir, m[1]));
}

export function sourceFiles(root) {
  const files = [];
  (function walk(dir) {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      if (statSync(p).isDirectory()) walk(p);
      else if (/\.(ts|tsx)$/.test(name) && !name.endsWith(".d.ts")) files.push(p);
    }
  })(root);
  return files.sort();
}

// The file a relative import names, or undefined for a package or a file that is not there.
export function resolveImport(from, spec) {
  if (!spec.startsWith(".")) return undefined;
  const base = resolve(dirname(from), spec);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")])
    if (existsSync(c) && statSync(c).isFile()) return c;
  return undefined;
}

// Static imports and re-exports, types included, with their line numbers.
const IMPORT = /(?:^|\n)([ \t]*(?:import|export)\s+(?:[^'"]*?\sfrom\s+)?["']([^"']+)["'])/g;

export function importLines(text) {
  const out = [];
  for (const m of text.matchAll(IMPORT)) {
    const at = m.index + m[0].indexOf(m[1]);
    out.push({ spec: m[2], line: text.slice(0, at).split("\n").length, statement: m[1].trim() });
  }
  return out;
}
