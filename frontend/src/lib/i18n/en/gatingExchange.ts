// Texts of the gates panel's exchange tools: gate templates, Gating-ML import and export with its
// report, populations from label files and from clustering.

export const exchangeList = {
  exportGates: "Export Gates",
  importGates: "Import Gates",
  importGatesTitle: "Read a Morvantix gate template (.mgt)",
  exportGatingMl: "Export Gating-ML",
  exportGatingMlTitle: "Write the gate tree as ISAC Gating-ML 2.0, readable by FlowKit, Cytobank and FCS Express",
  importGatingMl: "Import Gating-ML",
  importGatingMlTitle: "Read gates from an ISAC Gating-ML 2.0 file, matching channels by name",
  importLabels: "Import Labels",
  importLabelsTitle: "Turn per-cell labels from FlowSOM, Phenograph or your own script into populations",
  cluster: "Cluster…",
  clusterTitle: "Group cells by their whole marker profile and make each group a population",
  templateFilter: "Gate Template",
  templateExport: "Gate template export",
  templateImport: "Gate template import",
  gatingMlWrote: { one: "Wrote {count} gate.", other: "Wrote {count} gates." },
  gatingMlWroteOmitted: {
    one: "Wrote {count} gate. Not representable in Gating-ML: {omitted}",
    other: "Wrote {count} gates. Not representable in Gating-ML: {omitted}",
  },
  gatingMlImported: { one: "Imported {count} gate.", other: "Imported {count} gates." },
  gatingMlImportedSkipped: {
    one: "Imported {imported} of {count} gate. Skipped: {skipped}",
    other: "Imported {imported} of {count} gates. Skipped: {skipped}",
  },
};

export const gatingMl = {
  matrixMismatch:
    "Not exported: this file's compensation matrix names channels the file does not have, so its compensated values, and the space its gates are in, are undefined. Correct the matrix or turn compensation off, then export again.",
  unplaceable:
    "Nothing was exported: the gate {name} cannot be placed on this file. {reason} Export from a file that has the gate's channels, or move the gate onto this file's channels, then export again.",
  exportFailed: "Gating-ML export failed, so nothing was written. {error}",
  switchTitle: "Gating-ML compensation",
  switchOk: "Switch and import",
  switchMessage:
    "These gates were drawn in {target}. This file is currently counted in {current}. A gate counted in a different compensation from the one it was drawn in counts a different population. Switch this file to {target} and import the gates?",
  space: {
    uncompensated: "uncompensated values",
    acquisition: "the file's own acquisition compensation",
    matrix: "the spillover matrix {id} from the Gating-ML file",
    edited: "a compensation matrix other than its own",
  },
  cancelled: "Nothing was imported. The gates were drawn in {space}, and this file stays in its current compensation.",
  switchFailed: "Nothing was imported: {space} could not be applied to this file.",
  switched: "This file is now counted in {space}, the compensation the gates were drawn in.",
  markerBindings: "Matched by marker ($PnS), because no channel name ($PnN) matched: {bindings}",
  markerBinding: "{marker} → {channel} ({gate})",
  skippedGate: "{name}: {reason}",
  skip: {
    unknownChannel: "this file has no channel named {channel}",
    ambiguousMarker: "no channel is named {channel}, and more than one channel has it as its marker ($PnS): {channels}",
    transformed:
      "its coordinates are on a transformed scale, which cannot yet be converted to channel values; imported as they are, the gate would be in the wrong place",
    notAChannel: "a dimension does not name an FCS channel (derived dimensions such as ratios are not supported)",
    dimensionCount: "it has a number of dimensions this gate type does not support here ({dimensions})",
    malformedGeometry: "its shape is incomplete or invalid",
    boolean: "boolean gates refer to other gates by id, which this import does not resolve yet",
    quadrant: "a Gating-ML quadrant gate (four quadrants around one divider) does not map onto a single gate here",
    unknownMatrix: "its compensation refers to a spillover matrix, {matrix}, that the Gating-ML file does not define",
    matrixNotApplicable:
      "it was drawn with the spillover matrix {matrix}, which cannot be applied here: it is not square (as in spectral unmixing), or it is incomplete or cannot be inverted",
    matrixChannelMissing: "it was drawn with the spillover matrix {matrix}, which uses the channel {channel}, and this file does not have that channel",
    acquisitionUnusable: "it was drawn on values compensated with this file's own acquisition matrix, which cannot be inverted",
    mixedCompensation: "its dimensions declare different compensations, so no single compensation can count it as drawn",
    otherSpace: "it was drawn in {declared}, but these gates are counted in {chosen}; a file is counted in one compensation at a time",
    parentSkipped: "its parent gate, {parent}, was not imported",
    parentMissing: "its parent gate, {parent}, is not in the Gating-ML file",
    parentCycle: "its parent gates form a loop",
  },
};

export const labels = {
  title: "Import Populations from Labels",
  intro:
    "Choose a text file with one label per event, in the order of this FCS file's events — for example cluster names written by FlowSOM, Phenograph or a script. Each distinct label becomes a population.",
  fileFilter: "Labels",
  chooseFile: "Choose file…",
  hasHeader: "First row names the columns",
  rows: { one: "{rows} row · {delimiter}-separated", other: "{rows} rows · {delimiter}-separated" },
  mismatch: "This file has {rows} rows but the FCS file has {events} events. Labels are matched to events by position, so these are not labels for this file.",
  offByOne: "The difference is exactly one row — try the header setting above.",
  whichColumn: "Which column holds the labels?",
  distinct: "· {distinct} distinct in first {n}",
  columnHint: "A label column repeats — few distinct values across many rows. One distinct value per row is an event id.",
};

export const cluster = {
  title: "Cluster into Populations",
  markersOnly: "Markers only",
  parameters: "Parameters ({selected} of {total})",
  method: "Method",
  kmeans: "k-means",
  gaussianMixture: "Gaussian mixture",
  clusters: "Clusters",
  seed: "Seed",
  intro:
    "Groups cells by their whole marker profile at once, rather than by a region of two channels. Each group becomes a population you can count, nest and combine like any other.",
  standardised: "Parameters are standardised before clustering, so a bright channel does not dominate by scale alone.",
  deterministic: "The same seed and settings always give the same populations.",
  gmmSlow: "A Gaussian mixture tolerates elongated clusters but is much slower — around 20 seconds on 100,000 events where k-means takes under a second.",
  everyEvent: "Every one of the {total} events is assigned, so the percentages are of the whole file. The method is fit on a sample of them for speed.",
  clustering: "Clustering…",
};

export const createPopulations = "Create populations";
