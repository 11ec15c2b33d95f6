// @vitest-environment node
import { readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { compile } from "tailwindcss";
import { describe, expect, it } from "vitest";
// @ts-expect-error: the checks' own helpers are plain JavaScript.
import { isTest, sourceFiles } from "../scripts/sources.mjs";

const SRC = dirname(fileURLToPath(import.meta.url));

// A utility of a family that takes a colour, with its variants: "text-status-error",
// "hover:bg-soft/10". Not a JSX attribute ("stroke-width="), nor a piece of a
// class built from a template ("text-status-${tone}").
const UTILITY =
  /(?<![\w:/.$-])((?:[a-z0-9-]+:)*(?:text|bg|border(?:-[trblxyse])?|ring|outline|fill|stroke|divide|decoration|from|via|to|accent|caret|placeholder|shadow)-[a-z][a-z0-9-]*(?:\/\d+)?)(?![\w/$.{=-])/g;

function utilitiesIn(text: string): string[] {
  return [...text.matchAll(UTILITY)].map((m) => m[1]);
}

// The selector the stylesheet gives a class: every character but letters, digits, "-" and "_" escaped.
const selectorOf = (name: string) => `.${name.replace(/[^a-zA-Z0-9_-]/g, (c) => `\\${c}`)}`;

const TAILWIND = join(SRC, "..", "node_modules", "tailwindcss");

// The stylesheet the build makes of the theme for these classes.
async function stylesheetFor(candidates: string[]): Promise<string> {
  const loadStylesheet = async (id: string, base: string) => {
    const path = id === "tailwindcss" ? join(TAILWIND, "index.css") : join(base, id);
    return { path, base: dirname(path), content: readFileSync(path, "utf8") };
  };
  const compiler = await compile(readFileSync(join(SRC, "index.css"), "utf8"), { base: SRC, loadStylesheet });
  return compiler.build(candidates);
}

describe("the theme", () => {
  it("finds utilities in class strings and leaves other words alone", () => {
    expect(utilitiesIn(`class="text-xs text-error hover:bg-soft/10" stroke-width="2" x={\`text-status-\${c}\`} border-b-2`)).toEqual([
      "text-xs",
      "text-error",
      "hover:bg-soft/10",
      "border-b-2",
    ]);
  });

  it("gives a rule to every colour, text and border utility the UI names", async () => {
    const where = new Map<string, string>();
    for (const file of sourceFiles(SRC) as string[]) {
      if (isTest(file)) continue;
      for (const u of utilitiesIn(readFileSync(file, "utf8"))) if (!where.has(u)) where.set(u, relative(SRC, file));
    }
    const css = await stylesheetFor([...where.keys()]);
    const missing = [...where].filter(([u]) => !css.includes(selectorOf(u))).map(([u, file]) => `${u} (${file})`);
    expect(missing).toEqual([]);
    // The check sees a name the theme lacks.
    expect((await stylesheetFor(["text-error", "text-status-error"])).includes(selectorOf("text-error"))).toBe(false);
  });
});
