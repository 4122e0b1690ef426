// The statistics table below the plots.
import { POPULATION_LABELS, STAT_LABELS } from "../../statistics/statLabels";

export default {
  title: "Statistics",
  rows: { one: "{count} row", other: "{count} rows" },
  updating: "Updating…",
  expand: "Expand",
  collapse: "Collapse",
  resetHeight: "Reset height",
  resetHeightTip: "Reset panel height",
  scope: {
    thisFile: "This file",
    thisFileTip: "Show the populations of the active file",
    allFiles: "All files",
    allFilesTip: "Show the populations of every open file",
  },
  addStat: {
    button: "+ Statistic",
    tip: "Add or remove statistic columns",
    population: "Population",
    statistic: "Statistic",
    parameters: "Parameters",
    filterParameters: "Filter parameters…",
    noMatchingParameter: "No matching parameter.",
    addColumns: { zero: "Add columns", one: "Add {count} column", other: "Add {count} columns" },
    clearParameterColumns: "Clear parameter columns",
  },
  copy: {
    tip: "Copy the selected rows, or every row, as tab-separated text",
    copyRows: "Copy {count}",
  },
  exportMenu: {
    heading: "Export {scope}",
    filesScope: { one: "{count} file", other: "{count} files" },
    currentFile: "{name}",
    table: "This table",
    tableHint: "The columns shown, one row per population",
    allParameters: "All parameters",
    allParametersHint: "Every parameter's statistics, one row per population and parameter",
    exported: "Statistics saved to {name}.",
  },
  table: {
    regionLabel: "Statistics table",
    noGates: "No gates defined. Draw a gate to see statistics.",
    file: "File",
    sortFilesTip: "Sort samples by name",
    population: "Population",
    sortPopulationsTip: "Sort populations by name within each parent",
    sortStatTip: "Sort by this statistic within each parent",
    removeColumnTip: "Remove column",
    removeColumnAria: "Remove {column} column",
    notCounted: "not counted",
    geoMeanCoverage: "Geometric mean of {used} of {total} values: only positive values have a logarithm.",
    geoMeanCoverageLow:
      "Computed on only {used} of {total} values: {excluded}% are zero or negative and left out, so this describes the positive part of the population, not all of it.",
    addStatsHint: "Add MFI and spread statistics with {button} — several parameters can be shown side by side.",
  },
  // The column labels of the table, as copied text and CSV headers also name them.
  populationStat: { ...POPULATION_LABELS },
  parameterStat: { ...STAT_LABELS },
  errors: {
    ancestorNotCounted: "“{parent}” cannot be counted, so neither can the populations inside it.",
    noStatistics: "No statistics could be computed for the open files.",
    clipboard: "Could not write to the clipboard.",
    nothingToExport: "No files open or no gates defined",
    partialExport: "Exported {exported} of {total} files. No statistics for: {skipped}.",
  },
};
