// Texts of gating: gate kinds, channel binding, who made a gate, the gates panel, the gate
// toolbar with automatic gating, and the few texts of other areas the gates show.

export const gating = {
  gateTypes: {
    rectangle: "rectangle",
    polygon: "polygon",
    ellipse: "ellipse",
    range: "range",
    quadrant: "quadrant",
    boolean: "boolean",
    label: "label",
  },
  errors: {
    booleanOperandMissing:
      "A boolean gate refers to a gate that no longer exists ({id}), so it cannot be evaluated. Rebuild the boolean gate from existing gates.",
    booleanCycle:
      "A boolean gate depends on itself through “{name}” (one of its operands lies inside it), so it cannot be evaluated. Move that gate out of the boolean gate, or rebuild the boolean gate.",
    templateNotJson: "The file is not a gate template (it is not valid JSON).",
    templateNotList: "The file is not a gate template (expected a list of gates).",
    templateGateMalformed: "Gate {n} in the template is incomplete or malformed.",
  },
  channels: {
    missing: "Not counted on this file: the gate was drawn on {channel}, and this file has no channel with that name or marker.",
    ambiguousMarker:
      "Not counted on this file: the gate was drawn on {channel}. This file has no {name} channel, and {marker} is on more than one ({channels}), so which one the gate means is ambiguous.",
    conflict:
      "Not counted on this file: the gate was drawn on {channel}. Here {named} carries a different marker and {marker} is on {elsewhere}, so which channel the gate means is ambiguous.",
    duplicateName: "Not counted on this file: the gate was drawn on {channel}, and this file has more than one channel named {name}.",
    legacyMismatch:
      "Not counted on this file: the gate was saved before channel names were recorded and is taken to be on {channel}, but column {n} of this file is {actual}. Move or redraw the gate on this file to confirm its channels.",
    noColumn: "absent",
  },
  origin: {
    drawn: "Drawn by hand",
    drawnQuadrant: "Drawn by hand (quadrant tool)",
    gx4: "Made by GX-4",
    copilot: "Made by the Copilot",
    copilotNamed: "Made by the Copilot ({model})",
    imported: "Imported",
    importedFormat: "Imported ({format})",
    clustering: "Made by clustering",
    clusteringMethod: "Made by clustering ({method})",
    copy: "Copy of {name}",
    unknown: "Origin not recorded (saved by an earlier version)",
  },
  toolbar: {
    navigateTitle: "Navigate — select, pan & zoom (cursor)",
    toolTitle: "{label} — {hint}",
    toolAria: "{label} gate — {hint}",
    derivedBlockedReason:
      "Gating on {axes} is not available yet: an embedding covers a subsample of the file, so the percentage would be far lower than what you see.",
    derivedOff: "Gating is off on {axes} — the embedding covers a subsample.",
    autoTitle: "Auto-gate using clustering",
    autoButton: "Auto",
    autoHeading: "Auto-Gate",
    clustersK: "Clusters (k)",
    suggested: "suggested: {k}",
    analyzing: "Analyzing...",
    elbow: "Find Optimal k (Elbow Method)",
    epsilon: "Epsilon (neighborhood radius)",
    minSamples: "Min samples per cluster",
    noiseHint: "Noise points (not in any cluster) will be excluded from gates",
    warningLabel: "Warning:",
    noiseWarning: "{count} events ({percent}%) classified as noise and excluded from gates.",
    components: "Components",
    bic: "Find Optimal k (BIC)",
    bicBest: "k={k}: BIC={bic} (best)",
    gmmHint: "Fits Gaussian distributions using EM algorithm. Best for normally-distributed populations.",
    computing: "Computing...",
    run: "Run Auto-Gate",
    autoGateFailed: "Auto-gate failed: {error}",
    elbowFailed: "Could not suggest a cluster count: {error}",
    bicFailed: "Could not suggest a component count: {error}",
    aiTitle: "AI-guided gating",
    tools: {
      rectangle: "Rectangle",
      polygon: "Polygon",
      ellipse: "Ellipse",
      quadrant: "Quadrant",
      range: "Range",
    },
    hints: {
      rectangle: "one drag, axis-aligned. Wrong for a diagonal population like FSC-A vs FSC-H singlets",
      polygon: "follows an irregular or diagonal population — the usual choice for singlets and lymphocytes",
      ellipse: "compact, roughly round populations",
      quadrant: "four populations from one crosshair — +/+, +/-, -/+, -/- on two markers",
      range: "a span on one parameter — for histograms",
    },
    algorithms: {
      label: "Clustering algorithm",
      kmeans: "k-means",
      kmeansTitle: "k-means clustering",
      dbscan: "DBSCAN",
      dbscanTitle: "Density-based clustering (DBSCAN)",
      gmm: "GMM",
      gmmTitle: "Gaussian mixture model (GMM)",
    },
  },
  list: {
    collapse: "Collapse",
    expand: "Expand",
    changeColor: "Click to change color",
    renameHint: "{name} — double-click to rename",
    dataDrivenBadge: "data-driven",
    editedBadge: "edited by you",
    editedFromDataDriven:
      "Edited by you. Originally data-driven: cut by Morvantix ({method}, {confidence} confidence) in {parent}; that cut no longer describes this gate.",
    gx4Tooltip: "Proposed by GX-4 for {population}, not edited since.",
    editedFromGx4: "Edited by you. Originally proposed by GX-4 for {population}.",
    hideFileStats: "Hide file stats",
    showFileStats: "Show file stats",
    ofParent: "{percent} of parent",
    parentSuffix: "p",
    booleanBadge: "boolean: {operation}",
    hideOnPlots: "Hide gate on plots",
    showOnPlots: "Show gate on plots",
    renameGate: "Rename gate",
    drillDown: "Drill down into gate",
    aiReview: "AI gate review",
    duplicateGate: "Duplicate gate",
    removeGate: "Remove gate",
    percentOfParentTitle: "Percent of parent population",
    percentOfTotalTitle: "Percent of all events in the file",
    dismiss: "dismiss",
    noGatesProposals: "No gates yet — the steps above are proposals until you accept them.",
    noGates: "No gates defined. Use the gate tools to draw gates on the plot.",
    dropToRoot: "Drop here to move to root level",
    createBoolean: "Create Boolean Gate",
    operation: "Operation:",
    selectToNegate: "Select 1 gate to negate:",
    selectToCombine: "Select 2+ gates to combine:",
    createOperationGate: "Create {operation} Gate",
    clearAll: "Clear All Gates",
  },
};

/** The analysis toolbar's buttons, beside the workspace's other texts. */
export const workspaceToolbar = {
  undoTip: "Undo (Ctrl+Z)",
  redoTip: "Redo (Ctrl+Y)",
  comp: "Comp",
  stats: "Stats",
  correlation: "Corr",
  graph: "Graph",
  batch: "Batch",
  proliferation: "Prolif",
  doseResponse: "Dose-Resp",
  ai: "AI",
};

/** Texts of the statistics area that gate counts show. */
export const gateStatsTexts = {
  table: { notCounted: "not counted" },
  errors: { ancestorNotCounted: "“{parent}” cannot be counted, so neither can the populations inside it." },
};

/** Texts of the Copilot's action cards that the gates panel's badges share. */
export const gateCopilotTexts = {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Cut by Morvantix from the data in this file ({method}, {confidence} confidence), measured in {parent}. Provisional — review it on the plot or against a control.",
    dataDrivenWholeFile: "the whole file",
    dataDrivenMethodValley: "density valley",
    dataDrivenMethodMixture: "two-population mixture",
    dataDrivenMethodLowerTail: "below a single peak",
    dataDrivenMethodUpperTail: "above a single peak",
    dataDrivenMethodQuadrants: "quadrants",
    dataDrivenConfidenceHigh: "high",
    dataDrivenConfidenceModerate: "moderate",
    dataDrivenConfidenceLow: "low",
  },
};
