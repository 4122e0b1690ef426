// Texts of figure export, Export All, annotations and the embedding dialog.

export const plotContainer = {
  exportTip: "Export plot",
  exportPng: "Export as PNG",
  exportSvg: "Export as SVG",
  exportPdf: "Export as PDF",
  computedAxisMissing: "{file} has no {axes}, which was computed on another file, so the plot shows {x} × {y}.",
  umapTip: "Compute a UMAP embedding and plot it on these axes",
  addText: "Add Text",
  addTextTip: "Add text annotation - click on plot to place",
  addArrow: "Add Arrow",
  addArrowTip: "Add arrow annotation - click start then end point",
  clearTip: "Remove all annotations from this plot",
  placeTextHint: "Click on the plot to place text annotation",
  arrowStartHint: "Click to set arrow start point",
  arrowEndHint: "Click to set arrow endpoint",
  removeAnnotation: "Remove annotation",
  textPrompt: { title: "Add text annotation", label: "Text", confirm: "Add" },
  arrowPrompt: { title: "Add arrow", label: "Arrow label (optional)", confirm: "Add" },
};

export const exportSettings = {
  title: "Export Settings",
  width: "Width",
  height: "Height",
  unitPt: "pt",
  sizeHint: "1 pt = 1/72 inch. PNG pixels = pt × DPI ÷ 72.",
  plotTitle: "Title",
  background: "Background",
  transparent: "Transparent",
  white: "White",
  black: "Black",
};

export const exportFile = {
  pngFilter: "PNG Image",
  svgFilter: "SVG Image",
  pdfFilter: "PDF Document",
  pngExport: "PNG export",
  svgExport: "SVG export",
  pdfExport: "PDF export",
  plotExport: "Plot export",
  savedTo: "Saved to {name}.",
  renderFailed: "The plot could not be rendered to an image.",
  renderFailedN: "Plot {n} could not be rendered to an image.",
  selectFolder: "Select output folder for plots",
};

export const gridExport = {
  exporting: "Exporting plot {current} of {total}",
  cancelTip: "Cancel export",
  exportAll: "Export All",
  exportAllTip: "Export every plot in the grid, one file each, as SVG, PDF or PNG",
  format: "Format",
  titles: "Title each plot (file and population)",
};

export const embedding = {
  title: "UMAP Embedding",
  replacesExisting: "This file already has an embedding. Computing again replaces it.",
  parameters: "Parameters ({selected} of {total})",
  markersOnly: "Markers only",
  all: "All",
  scatterExcluded: "Scatter and time channels are left out at first: they describe cell size and acquisition, not the markers.",
  pickTwo: "Pick at least two parameters.",
  maxEvents: "Max events",
  neighbours: "Neighbours",
  seed: "Seed",
  seedHint: "The same seed and settings always give the same picture. Change the seed only to check that a structure is not an artefact of one layout.",
  subsample:
    "{embedded} of {total} events will be embedded. The rest have no UMAP coordinates and will not appear on the plot. Gates cannot be drawn on UMAP axes yet for this reason.",
  starting: "Starting",
  compute: "Compute UMAP",
  computing: "Computing…",
  stages: { neighbors: "Finding nearest neighbours", graph: "Building the neighbour graph", layout: "Laying out the embedding" },
};
