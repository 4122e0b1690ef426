// Boot: set the bridge up from what the host offers, then show the route. The page's services
// are loaded only after the bridge, because they read the page globals when they are created
// (in a browser the bridge fetches those globals first).
import { mount } from "svelte";
import "./styles/app.css";
import ErrorPage from "./views/ErrorPage.svelte";
import * as bridge from "./lib/bridge";
import { initBridge } from "./lib/bridge";

// The bridge is reachable from the console and from end-to-end tests.
(window as unknown as { __MORVANTIX_BRIDGE__: typeof bridge }).__MORVANTIX_BRIDGE__ = bridge;

const target = document.getElementById("app") as HTMLElement;

initBridge()
  .then(async (transport) => {
    const { default: App } = await import("./App.svelte");
    mount(App, { target, props: { transport } });
    // The first plot's renderer is made ahead once the page is shown, not when the first plot
    // is opened (see plotHost.ts).
    void import("./lib/plot/render/plotHost").then((host) => host.prepareSpareRenderer());
  })
  .catch((error: unknown) => {
    console.error(error);
    mount(ErrorPage, { target, props: { status: 500, message: error instanceof Error ? error.message : String(error) } });
  });
