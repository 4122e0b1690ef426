// Boot: set the bridge up from what the host offers, then show the route.
import { mount } from "svelte";
import App from "./App.svelte";
import ErrorPage from "./views/ErrorPage.svelte";
import * as bridge from "./lib/bridge";
import { initBridge } from "./lib/bridge";

// The bridge is reachable from the console and from end-to-end tests.
(window as unknown as { __MORVANTIX_BRIDGE__: typeof bridge }).__MORVANTIX_BRIDGE__ = bridge;

const target = document.getElementById("app") as HTMLElement;

initBridge()
  .then((transport) => {
    mount(App, { target, props: { transport } });
  })
  .catch((error: unknown) => {
    console.error(error);
    mount(ErrorPage, { target, props: { status: 500, message: error instanceof Error ? error.message : String(error) } });
  });
