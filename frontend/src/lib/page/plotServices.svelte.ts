// The plot stores of the page, each created once when the page script loads.

import { gates, t } from "./services.svelte";
import { PlotLayoutStore } from "../plot/plotLayout.svelte";
import { PlotViewStore } from "../plot/plotViews.svelte";

export const plotViews = new PlotViewStore(gates, () => t("plots.breadcrumb.allEvents"));
export const plotLayout = new PlotLayoutStore();
