import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";
import type { Plugin } from "vite";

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

export default defineConfig({
  plugins: [woff2Only(), solid(), tailwindcss()],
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
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
