import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { pageExtras } from "./tools/page-extras.mjs";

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

// Settings of the build: where "Report an Issue" and "Documentation" in the help menu lead.
const issueBody = ["What happened?", "", "", "What did you expect to happen?", "", "", "Version (Help > About Morvantix):", "", "Operating system:", ""].join(
  "\n",
);
export const buildDefines = {
  __MORVANTIX_SUPPORT_EMAIL__: JSON.stringify(process.env.MORVANTIX_SUPPORT_EMAIL ?? ""),
  __MORVANTIX_DOCS_URL__: JSON.stringify(process.env.MORVANTIX_DOCS_URL ?? ""),
  __MORVANTIX_ISSUE_SUBJECT__: JSON.stringify(process.env.MORVANTIX_ISSUE_SUBJECT ?? "Morvantix FCS issue report"),
  __MORVANTIX_ISSUE_BODY__: JSON.stringify(process.env.MORVANTIX_ISSUE_BODY ?? issueBody),
};

export default defineConfig({
  plugins: [svelte(), pageExtras()],
  define: buildDefines,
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
