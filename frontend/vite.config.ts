import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";

// The build goes to MORVANTIX_PAGE_OUT (the CMake build sets it) and is embedded in the program.
// The development server runs on 127.0.0.1:5190 and passes the bridge's requests on to a program
// in browser mode (MORVANTIX_BACKEND, default http://127.0.0.1:5191; start it with
// MORVANTIX_BROWSER=1 MORVANTIX_PORT=5191).
const backend = process.env.MORVANTIX_BACKEND ?? "http://127.0.0.1:5191";
const toBackend = {
  target: backend,
  changeOrigin: true,
  configure: (proxy: { on: (event: string, fn: (req: { removeHeader: (h: string) => void }) => void) => void }) => {
    proxy.on("proxyReq", (req) => req.removeHeader("origin"));
  },
};

export default defineConfig({
  plugins: [svelte()],
  build: {
    outDir: process.env.MORVANTIX_PAGE_OUT ?? "dist",
    emptyOutDir: true,
    assetsDir: "_app/immutable",
    modulePreload: { polyfill: false },
    target: "es2022",
  },
  server: {
    host: "127.0.0.1",
    port: 5190,
    strictPort: true,
    proxy: { "/ipc": toBackend, "/__morvantix": toBackend },
  },
});
