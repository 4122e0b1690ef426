// Boot: set the bridge up from what the host offers, then show the route.
import { mount } from "svelte";
import App from "./App.svelte";
import ErrorPage from "./views/ErrorPage.svelte";
import { initBridge } from "./lib/bridge";

const target = document.getElementById("app") as HTMLElement;

initBridge()
  .then((transport) => {
    mount(App, { target, props: { transport } });
  })
  .catch((error: unknown) => {
    console.error(error);
    mount(ErrorPage, { target, props: { status: 500, message: error instanceof Error ? error.message : String(error) } });
  });
