// A newly opened file's first plot, asked for as soon as the file is open. Building the page
// around a new file takes a tenth of a second and more before the plot's own request leaves;
// asked ahead with exactly the arguments the plot will send, the core works on the plot's data
// meanwhile and the plot takes that answer (see invokeAhead). Only the usual first plot is asked
// for: the main plot alone on the page, a scatter plot not coloured by gates, on the file's
// default axes with every event, and its transform suggestions. Any other plot asks for itself,
// as it always does, and so does this one when its request turns out to be another.

import { invokeAhead } from "../bridge";
import type { OpenFile } from "../files/openFiles.svelte";
import { compensation, preferences } from "./services.svelte";
import { plotLayout, plotViews } from "./plotServices.svelte";
import { scatterRequest } from "../plot/requests";
import { defaultAxes } from "../plot/viewState";

/** Call once the file's compensation is settled (its requests carry the matrix in force). */
export function askFirstPlotAhead(file: OpenFile): void {
  if (!plotViews.untouched || plotLayout.layout !== "1x1") return;
  const settings = plotLayout.main;
  if (settings.plotType !== "scatter" || settings.colorMode === "gate") return;
  const spillover = compensation.spilloverArgs(file.path);
  const [xIndex, yIndex] = defaultAxes(file.info.parameters);
  const request = scatterRequest({
    path: file.path,
    xIndex,
    yIndex,
    gate: null,
    maxEvents: preferences.defaultMaxEvents,
    labelSetId: null,
    spillover,
  });
  invokeAhead(request.command, request.args);
  invokeAhead("suggest_transforms", { path: file.path, ...spillover });
}
