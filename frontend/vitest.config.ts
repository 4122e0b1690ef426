import { defineConfig } from "vitest/config";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { buildDefines } from "./vite.config.ts";

export default defineConfig({
  plugins: [svelte()],
  define: buildDefines,
  test: {
    setupFiles: ["src/lib/testing/setup.ts"],
    projects: [
      { extends: true, test: { name: "unit", include: ["src/**/*.test.ts"], exclude: ["src/**/*.svelte.test.ts"], environment: "node" } },
      // Tests of state classes (files named *.svelte.test.ts) get the page's modules as the browser
      // does, so that their effects run (`$effect.root`, `flushSync`).
      {
        extends: true,
        resolve: { conditions: ["browser"] },
        test: { name: "state", include: ["src/**/*.svelte.test.ts"], environment: "./src/lib/testing/clientEnvironment.ts" },
      },
    ],
  },
});
