import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import type { Plugin } from "vite";
import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// The font packages name a woff file beside each woff2 one; every engine the
// UI runs in reads woff2, so only those files are built and embedded.
function woff2Only(): Plugin {
  return {
    name: "woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!/@fontsource\/.*\.css$/.test(id)) return;
      return { code: code.replace(/,\s*url\([^)]*\.woff\)\s*format\('woff'\)/g, ""), map: null };
    },
  };
}

// The icon package's entry re-exports thousands of icons, one module each. A build keeps only
// the icons the UI names; a test would load every one of them, in every test file. Under test,
// an import of named icons becomes one import per icon, each from its own module.
function iconsByName(): Plugin {
  const sources = fileURLToPath(new URL("./node_modules/@tabler/icons-solidjs/dist/source/", import.meta.url));
  let files: Map<string, string> | undefined;
  const iconFile = (name: string) => {
    if (!files) {
      files = new Map();
      for (const list of ["icons/index.js", "aliases.js"]) {
        const text = readFileSync(sources + list, "utf8");
        for (const [, exported, module] of text.matchAll(/export \{ default as (\w+) \} from '([^']+)'/g))
          files.set(exported, resolve(dirname(sources + list), module) + ".js");
      }
    }
    return files.get(name);
  };
  return {
    name: "icons-by-name",
    enforce: "pre",
    apply: (_, env) => env.mode === "test",
    transform(code, id) {
      if (id.includes("/node_modules/") || !code.includes("@tabler/icons-solidjs")) return;
      const named = /import\s*\{([^}]*)\}\s*from\s*["']@tabler\/icons-solidjs["'];?/g;
      const out = code.replace(named, (statement: string, list: string) => {
        const imports: string[] = [];
        for (const item of list.split(",").map((s) => s.trim())) {
          if (!item || item.startsWith("type ")) continue;
          const [name, local = name] = item.split(/\s+as\s+/);
          const file = iconFile(name);
          // An unknown name goes to the package itself and fails there, as it would in a build.
          if (!file) return statement;
          imports.push(`import ${local} from ${JSON.stringify(file)};`);
        }
        // Same line count, so positions below the import stay where they were.
        return imports.join(" ") + "\n".repeat(statement.split("\n").length - 1);
      });
      return out === code ? undefined : { code: out, map: null };
    },
  };
}

export default defineConfig({
  plugins: [woff2Only(), iconsByName(), solid(), tailwindcss()],
  clearScreen: false,
  // The editor's worker is a module of its own file, like every other script.
  worker: { format: "es" },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: {
    target: "safari16",
    // Module preloads are native in the web view; the polyfill would need fetch.
    modulePreload: { polyfill: false },
    // Every file stays a file of its own: inlined data would bypass the script hashes.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    reportCompressedSize: false,
  },
  test: {
    environment: "happy-dom",
    // Each test file runs in a context of its own, so files share no modules
    // or globals; a worker loads the DOM library once for all the files it
    // runs, where a worker per file spent more time loading it than testing.
    pool: "vmThreads",
    // A lone worker would run every file in the same context: two at least.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    setupFiles: ["src/testContext.ts"],
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // The suite runs beside the native build and tests: a test that works
    // through 100,000 entries or random texts gets the time a loaded
    // two-core machine needs, not the 5 s default.
    testTimeout: 30_000,
  },
});
