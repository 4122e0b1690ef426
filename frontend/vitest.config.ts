import { defineConfig } from "vitest/config";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { buildDefines } from "./vite.config.ts";

export default defineConfig({
  plugins: [svelte()],
  define: buildDefines,
  test: { include: ["src/**/*.test.ts"], environment: "node", setupFiles: ["src/lib/testing/setup.ts"] },
});
