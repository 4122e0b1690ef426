// Texts of the exports started from the analysis toolbar (events as CSV) and of the analysis
// tools this part of the page owns (the embedding dialog).

export const eventsToolbar = {
  allEvents: "All Events (CSV)",
  batchExportAll: "Batch Export All Files",
  selectOutputFolder: "Select output folder",
  exporting: "Exporting…",
  exported: { one: "Exported {n} event", other: "Exported {n} events" },
  exportFailed: "Export failed: {error}",
  batchExporting: "Batch exporting…",
  batchExported: { one: "Exported {n} events from {count} file", other: "Exported {n} events from {count} files" },
  batchExportFailed: "Batch export failed: {error}",
};

export const analysisTexts = {
  graph: { errors: { gateNotFound: "Selected gate not found." } },
};
