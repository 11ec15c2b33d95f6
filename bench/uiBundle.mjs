// Modules of the UI's sources bundled for Node, for benchmarks of code that
// needs no browser.
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";

const UI = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");

// `entry` is a module text resolved from ui/; `reactive` bundles the UI
// library's reactive build rather than its server rendering.
export async function importUi(entry, { reactive = false } = {}) {
  const { build } = await import(pathToFileURL(join(UI, "node_modules", "esbuild", "lib", "main.js")).href);
  const out = await build({
    stdin: { contents: entry, resolveDir: UI, loader: "ts" },
    bundle: true,
    format: "esm",
    platform: "node",
    ...(reactive ? { conditions: ["browser"], jsx: "preserve", logLevel: "error" } : {}),
    write: false,
  });
  const dir = await mkdtemp(join(tmpdir(), "tessaryn-ui-bundle-"));
  const file = join(dir, "ui.mjs");
  await writeFile(file, out.outputFiles[0].text);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
