// Texts of the Flow Cytometry Tutor (its panel and its sixteen articles) and of the quiz.
import type { CatalogueTree } from "../catalogue";

const tutor: CatalogueTree = {
  categories: {
    fundamentals: "Fundamentals",
    gating: "Gating",
    compensation: "Compensation",
    transforms: "Transforms",
    markersPanels: "Markers & Panels",
    qualityControl: "Quality Control",
    analysis: "Analysis",
  },
  panel: {
    title: "Flow Cytometry Tutor",
    search: "Search topics...",
    allTopics: "All Topics",
    resultsFor: { one: '{count} result for "{query}"', other: '{count} results for "{query}"' },
    noTopics: "No topics found",
    tryAnother: "Try a different search term",
    back: "Back to topics",
    related: "Related Topics",
    askAi: "Ask AI to explain this with my data",
    askQuestion: 'Explain "{title}" in more detail, using my current data as examples if possible.',
  },
  quiz: {
    title: "Flow Cytometry Quiz",
    score: "Score:",
    scoreValue: "{correct}/{total}",
    noFile: "No file loaded. Open an FCS file to start the quiz.",
    heading: "Test Your Knowledge",
    intro: "AI-generated quiz questions based on your actual data in {file}. Choose a difficulty and topic to begin.",
    difficulty: "Difficulty",
    difficulties: { beginner: "Beginner", intermediate: "Intermediate", advanced: "Advanced" },
    topic: "Topic",
    topics: {
      general: "General",
      gating: "Gating",
      compensation: "Compensation",
      transforms: "Transforms",
      qc: "Quality Control",
      populations: "Populations",
    },
    generate: "Generate Question",
    configureFirst: "Configure an AI provider in settings first.",
    resetScore: "Reset Score",
    noFileLoaded: "No file loaded. Open an FCS file first.",
    noProvider: "No AI provider configured.",
    unparsable: "Could not parse question from AI response. Try again.",
    generating: "Analyzing your data and crafting a question...",
    question: "Question {number}",
    showHint: "Show Hint",
    hint: "Hint:",
    toolCalls: { one: "{count} tool call used", other: "{count} tool calls used" },
    yourAnswer: "Your Answer",
    answerPlaceholder: "Type your answer here...",
    check: "Check Answer",
    checking: "Checking...",
    evaluating: "Evaluating your answer...",
    changeSettings: "Change Settings",
    next: "Next Question",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "What is Flow Cytometry?",
      summary: "Flow cytometry measures physical and chemical characteristics of cells as they flow in a fluid stream through a laser beam.",
      body: `## How it works

1. **Sample preparation**: cells are suspended in liquid and stained with fluorescent antibodies or dyes.
2. **Hydrodynamic focusing**: the sheath fluid lines the cells up so that they pass the lasers one at a time.
3. **Laser interrogation**: each cell crosses one or more laser beams.
4. **Detection**: detectors collect the scattered light and the fluorescence each cell emits.
5. **Digitisation**: every pulse becomes numbers — one row per cell (an *event*), one column per parameter.

## Key measurements

- **Forward scatter (FSC)**: light scattered along the beam, related to cell size.
- **Side scatter (SSC)**: light scattered at 90°, related to granularity and internal complexity.
- **Fluorescence**: light emitted by the fluorochromes, telling which markers a cell carries.

## Applications

Immunophenotyping, cell cycle analysis, apoptosis and viability, cell sorting, rare-event detection and clinical diagnostics such as leukaemia typing and CD4 counts.

## Typical numbers

A sample holds tens of thousands to millions of events; modern instruments measure 10 to 40 or more parameters per cell at thousands of cells per second.`,
    },
    scatterParameters: {
      title: "Forward & Side Scatter Explained",
      summary: "FSC indicates cell size while SSC indicates internal complexity. Together they separate major cell populations.",
      body: `## Forward scatter (FSC)

Forward scatter is the light diffracted at small angles along the laser path. Larger cells scatter more light forwards, so FSC is a rough measure of **size**. It also depends on the refractive index and on whether the cell is alive.

## Side scatter (SSC)

Side scatter is collected at about 90° to the beam. It rises with **granularity and internal complexity**: granules, a lobed nucleus and membrane folds all scatter sideways.

## Identifying blood cells by scatter

On an FSC vs SSC plot of lysed blood:

- **Lymphocytes**: low FSC, low SSC — a tight cluster.
- **Monocytes**: higher FSC, intermediate SSC.
- **Granulocytes**: high SSC from their granules.
- **Debris and dead cells**: very low FSC, usually excluded first.

## FSC-A vs FSC-H vs FSC-W

Each pulse is described by its **area (A)**, its **height (H)** and its **width (W)**. Area is the integral of the pulse and the best measure of total signal; height is its peak. A single cell has area and height in proportion, whereas two cells stuck together give a longer pulse with more area for the same height — which is why FSC-A vs FSC-H is used to find doublets.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescence in Flow Cytometry",
      summary: "Fluorochromes absorb laser light and emit at longer wavelengths. Each detector captures a specific emission range.",
      body: `## Excitation and emission

A fluorochrome absorbs light in its **excitation** range and re-emits it at a longer wavelength in its **emission** range (the Stokes shift). Each laser (for example 405, 488, 561 and 640 nm) excites the fluorochromes that absorb at its wavelength.

## Detectors and filters

Band-pass filters send each part of the spectrum to its own detector, so every detector collects one emission window — one *channel* such as FITC or PE.

## Spectral overlap

Emission spectra are broad: part of a fluorochrome's light falls into its neighbours' detectors. This **spillover** is corrected by compensation.

## Common fluorochromes

- **FITC** and **Alexa Fluor 488**: blue laser, green emission.
- **PE**: very bright, blue or yellow-green laser.
- **APC**: red laser, bright.
- **Tandem dyes** (PE-Cy7, APC-Cy7): long emission, but they can degrade.
- **Brilliant Violet** dyes: violet laser, many colours.

## Brightness

Brightness depends on the fluorochrome and the instrument. PE and APC are bright; FITC and Pacific Blue are dimmer.

## Panel design tip

Give bright fluorochromes to markers with low expression, and dim fluorochromes to markers that are abundant.`,
    },
    gatingBasics: {
      title: "What is Gating?",
      summary: "Gating is the process of selecting specific cell populations by drawing regions on dot plots or histograms.",
      body: `## Why gate?

A sample mixes many cell types with debris, dead cells and doublets. Gating keeps the events that belong to the population you want to study, so that statistics describe that population only.

## Gate types

- **Rectangle**: a box on two parameters.
- **Polygon**: a free shape for irregular clusters.
- **Ellipse**: an oval around a rounded population.
- **Quadrant**: four regions from one crossing point, for two markers at once (CD4+CD8−, CD4+CD8+ …).
- **Range**: an interval on one parameter, drawn on a histogram.

## A hierarchy example

1. Cells: FSC-A vs SSC-A, excluding debris.
2. Singlets: FSC-A vs FSC-H.
3. Live cells: viability dye negative.
4. T cells: CD3+.
5. Helper and cytotoxic T cells: CD4+ and CD8+.

Each gate is applied **inside** its parent, so its percentages are relative to the parent population.

## Best practices

- Start broad and narrow down step by step.
- Set boundaries with controls (FMO, unstained), not by eye alone.
- Use the same gates across samples of one experiment.
- Check gates with back-gating.`,
    },
    doubletDiscrimination: {
      title: "Doublet Discrimination (Singlet Gating)",
      summary: "Doublets are two cells measured as one event. Use FSC-A vs FSC-H to identify and exclude them.",
      body: `## What is a doublet?

When two cells pass the laser together they give one event with about twice the signal. A doublet of a CD4+ and a CD8+ cell looks like a double-positive cell that does not exist.

## Identifying doublets

Plot **FSC-A** (area) against **FSC-H** (height):

- **Singlets** lie on a tight diagonal: area and height grow together.
- **Doublets** lie below it, to the right: their pulse is longer, so the area is larger for the same height.

SSC-A vs SSC-H, or FSC-H vs FSC-W, can be used as a second check.

## Setting the gate

Draw a narrow polygon along the diagonal, keep the main population and leave out the events that drift towards higher area. Most samples keep 85–95% of their cells as singlets.

## Why it works

The pulse height is reached as soon as a cell is fully in the beam, but the area keeps growing while the second cell passes.

## The cost of skipping it

Doublets inflate double-positive populations, distort cell-cycle analysis (a G1 doublet looks like a G2/M cell) and add false rare events.`,
    },
    viabilityGating: {
      title: "Viability Gating",
      summary: "Dead cells bind antibodies non-specifically. Use viability dyes to identify and exclude them.",
      body: `## Why exclude dead cells?

Dead and dying cells have leaky membranes, bind antibodies non-specifically and are often autofluorescent. They create false positives and blur populations.

## Viability dye types

- **Membrane-impermeant DNA dyes** (propidium iodide, 7-AAD, DAPI): enter only cells whose membrane is damaged. They must stay in the buffer and cannot be used after fixation.
- **Amine-reactive (fixable) dyes**: bind proteins; dead cells, with open membranes, take up far more dye. They survive fixation and permeabilisation.

## Setting the gate

1. Gate the cells and singlets first.
2. Plot the viability dye against a scatter parameter or on a histogram.
3. Keep the dye-negative (dim) population: these are the live cells.
4. Use a heat-killed control to see where dead cells fall.

## Expected results

Fresh blood is usually above 95% viable; cultured or thawed cells can be far lower. A sample with many dead cells deserves a note in the report, because the populations that remain may be biased.`,
    },
    gatingHierarchy: {
      title: "Gating Hierarchy Best Practices",
      summary: "A well-structured gating hierarchy ensures clean data by systematically removing artifacts before phenotyping.",
      body: `## The standard immunophenotyping hierarchy

1. **Time**: remove bursts and interruptions of the fluidics (Time vs a fluorescence channel).
2. **Scatter**: cells on FSC-A vs SSC-A, excluding debris.
3. **Singlets**: FSC-A vs FSC-H.
4. **Viability**: live cells, viability dye negative.
5. **Lineage**: CD45+ leukocytes, then CD3+ T cells, CD19+ B cells, CD56+ NK cells…
6. **Subsets**: CD4+ and CD8+ T cells, memory and naive subsets, and so on.

## Key principles

- Remove artifacts **before** phenotyping: each clean-up step protects every gate below it.
- Gate on the parameters that separate the populations best.
- Use fluorescence-minus-one (FMO) controls to place the boundaries of dim markers.
- Name gates clearly, for example "CD4+ T cells" rather than "Gate 7".

## Back-gating

Show a final population on the plots of its ancestors. If it sits well inside each parent gate, the hierarchy is sound; if it is cut off, a parent gate is too tight.

## Reporting

Report the whole hierarchy with each population's count and its percentage of the parent, and say which controls set the boundaries.`,
    },
    whatIsCompensation: {
      title: "What is Compensation?",
      summary: "Compensation corrects for spectral overlap between fluorochromes by subtracting spillover from each detector.",
      body: `## Why is it needed?

A fluorochrome's emission reaches more than its own detector. FITC light, for example, also appears in the PE detector, so FITC-bright cells look PE-positive even without any PE.

## Measuring spillover

Single-stained controls — cells or beads carrying one fluorochrome each — show how much of each fluorochrome reaches every detector. The fraction is its **spillover**.

## Spillover and compensation matrices

- The **spillover matrix** lists, for each fluorochrome (row), the fraction of its signal in each detector (column).
- The **compensation matrix** is its inverse.
- FCS files often carry the instrument's matrix in the \`$SPILLOVER\` or \`$COMP\` keyword.

## Correction

Multiplying each event's measured values by the compensation matrix gives the values that each fluorochrome alone would have produced. Compensated populations stand square to the axes instead of leaning diagonally.

## Critical rules

1. The control must be at least as bright as the sample.
2. Use the same fluorochrome lot as the sample (tandem dyes especially).
3. Treat the control exactly like the sample.
4. Compensate before gating on fluorescence.`,
    },
    compensationArtifacts: {
      title: "Compensation Artifacts",
      summary: "Over- and under-compensation create characteristic artifacts. Learn to spot and fix them.",
      body: `## Under-compensation

Too little spillover is subtracted. Cells positive for one marker lean **diagonally upwards** into the neighbouring channel and look falsely double-positive.

## Over-compensation

Too much is subtracted. Single-positive cells bend **below zero** in the neighbouring channel, and negative populations look pushed down or split.

## How to check

- Look at every pair of fluorochromes with strong overlap on a bivariate plot.
- The median of the positive population in the other channel should match that of the negative population.
- Compare with the single-stained controls.

## Spread

Even a perfect compensation cannot remove the **spreading error**: the photon noise of a bright signal widens the neighbouring channel after subtraction. It is not an error in the matrix; it limits how dim a marker can be resolved next to a bright one. Choose fluorochromes with little overlap for co-expressed markers.

## Common pitfalls

- Controls dimmer than the sample.
- Different lots of tandem dyes.
- Autofluorescent cells used as controls for a dim channel.
- Editing the matrix by eye until a plot "looks right" rather than measuring it.`,
    },
    transformsOverview: {
      title: "Data Transforms: Linear, Log, Logicle",
      summary: "Transforms rescale data for visualization. Linear for scatter, logicle/biexponential for fluorescence.",
      body: `## Linear

Values as measured. Best for **scatter** parameters, whose populations have a similar spread over the range, and for DNA content.

## Logarithmic

Compresses a wide range into decades, so that dim and bright populations fit on one axis. It cannot show zero or negative values, which compensation produces — they pile up on the axis.

## Logicle (biexponential)

Linear around zero and logarithmic further out. Negative values after compensation stay visible, and the negative population looks like a symmetric cloud instead of a wall on the axis. This is the usual choice for **compensated fluorescence**. Its parameters set the top of the scale, the number of decades and the width of the linear region.

## Arcsinh

The inverse hyperbolic sine, linear near zero and logarithmic further out, with one cofactor setting the linear width. It is common for mass cytometry (cofactor about 5) and spectral data (about 150).

## When to use which

- Scatter: linear.
- Compensated fluorescence: logicle or arcsinh.
- Uncompensated fluorescence without negative values: log.

A transform changes only the display: gates and statistics keep the data values.`,
    },
    commonMarkers: {
      title: "Common Surface Markers",
      summary: "CD3, CD4, CD8, CD19, CD56 and other markers identify specific immune cell populations.",
      body: `## T cells

- **CD3**: the T-cell receptor complex, on all T cells.
- **CD4**: helper T cells (also dim on monocytes).
- **CD8**: cytotoxic T cells (also on some NK cells).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naive, central memory, effector memory and effector subsets.
- **CD25, CD127, FOXP3**: regulatory T cells (CD25 high, CD127 low).

## B cells

- **CD19** and **CD20**: B cells.
- **CD27**, **IgD**: memory and naive B cells.
- **CD38**, **CD138**: plasmablasts and plasma cells.

## NK cells

- **CD56** with **CD16**, on CD3-negative cells: CD56-bright (regulatory) and CD56-dim CD16+ (cytotoxic) NK cells.

## Myeloid cells

- **CD14**: classical monocytes; **CD16** marks non-classical ones.
- **CD11b**, **CD11c**, **CD33**: myeloid cells and dendritic cells.
- **HLA-DR**: antigen-presenting cells.

## Universal markers

- **CD45**: all leukocytes, brighter on lymphocytes than on granulocytes.
- A **viability dye** belongs in every panel.`,
    },
    tCellPanel: {
      title: "T Cell Immunophenotyping Panel",
      summary: "A basic T cell panel identifies CD3+ T cells and their CD4+/CD8+ subsets with viability exclusion.",
      body: `## A minimal 4-colour panel

| Marker | Fluorochrome | Purpose |
|---|---|---|
| CD3 | FITC | T cells |
| CD4 | PE | helper T cells |
| CD8 | APC | cytotoxic T cells |
| Viability | 7-AAD | dead-cell exclusion |

## An extended 8-colour panel

Add **CD45** (leukocytes), **CD45RA** and **CCR7** (naive and memory subsets) and **CD25** or **CD127** (regulatory T cells), choosing bright fluorochromes for the dimmer markers.

## Gating strategy

1. Cells on FSC-A vs SSC-A.
2. Singlets on FSC-A vs FSC-H.
3. Live cells: viability negative.
4. Lymphocytes, then CD3+ T cells.
5. CD4 vs CD8 on the T cells: CD4+CD8−, CD4−CD8+, and the small double-positive and double-negative groups.
6. For memory subsets, CD45RA vs CCR7 on each of CD4+ and CD8+.

## Expected results in healthy adult blood

- T cells: about 60–80% of lymphocytes.
- CD4+: about 30–60% of lymphocytes; CD8+: about 15–40%.
- CD4/CD8 ratio: roughly 1 to 3.

Reference ranges differ between laboratories and with age; compare with your own.`,
    },
    panelDesign: {
      title: "Antibody Panel Design Tips",
      summary: "Match fluorochrome brightness to antigen density. Minimize spectral overlap between co-expressed markers.",
      body: `## 1. Match brightness to expression

Bright fluorochromes (PE, APC, BV421) go to markers that are dim or rare; dim fluorochromes (FITC, Pacific Blue) to abundant markers such as CD3 or CD45.

## 2. Keep overlap away from co-expressed markers

Markers found on the same cells should sit in channels that barely spill into each other. Markers on different cells (CD3 and CD19) can share neighbouring channels safely.

## 3. Mind the spread

Spillover from a bright signal widens the neighbouring channel after compensation. Put a dim marker where few bright markers spill into it, and use the instrument's spillover-spreading matrix where there is one.

## 4. Plan the controls

- **Compensation controls**: one single-stained control per fluorochrome.
- **FMO controls** (fluorescence minus one): all stains but one, to place the boundary of that marker.
- **Isotype controls**: of limited use; FMO controls are usually better.
- **Biological controls**: unstimulated samples, known positives and negatives.

## 5. Titrate every antibody

Test a dilution series and choose the concentration with the best separation of positive and negative cells (the highest staining index), not the highest signal.`,
    },
    instrumentQc: {
      title: "Instrument QC and Calibration",
      summary: "Daily QC with calibration beads ensures consistent instrument performance over time.",
      body: `## Daily QC steps

1. **Calibration beads**: run the manufacturer's beads to check that every detector's sensitivity and resolution are within range.
2. **Laser alignment and delay**: the beads' coefficients of variation (CV) show whether the lasers are aligned; a rising CV suggests misalignment.
3. **Fluidics**: check that the flow is stable — no bubbles, clogs or pressure changes. Look for a steady event rate and a flat Time plot.
4. **Sensitivity tracking**: record the beads' median intensities and the detector voltages every day, so that drifts show up on a chart.

## Standardising across days

Use the same target intensities for the beads each day, keep the voltages of a study fixed, and run a reference sample for long studies.

## When to worry

- Bead CVs clearly above their usual values.
- Bead medians drifting by more than about 10% from their targets.
- Unstable event rates or a Time plot with gaps and bursts.
- A sudden change after service, a laser replacement or new filters.

When QC fails, fix the instrument before acquiring samples: data acquired on a drifting instrument cannot be fully corrected afterwards.`,
    },
    mfiInterpretation: {
      title: "MFI: Mean vs Median Fluorescence Intensity",
      summary: "MFI quantifies expression level. Median is preferred over mean because it is robust to outliers.",
      body: `## Mean, median and geometric mean

- **Mean**: the arithmetic average. A few very bright events pull it up.
- **Median**: the middle value. Robust to outliers and to skewed distributions.
- **Geometric mean**: the mean of the logarithms; it used to approximate the median of log-normal data, but it is not defined for zero or negative values, which compensated data contain.

## Which to use

The **median** is the usual choice for fluorescence: it describes the typical cell and is not disturbed by negative values or outliers.

## What MFI tells you

MFI measures how **much** of a marker the cells carry, not how many cells carry it. Two samples can have the same percentage of positive cells with very different expression levels.

## Cautions

- MFI depends on the instrument, its voltages and the fluorochrome: compare only within one experiment, or use calibration beads.
- Always say which population and which statistic you report.
- Compare the MFI of a gated population, not of the whole file.

## Staining index

The staining index measures how well a stain separates positive from negative cells: (median of positive − median of negative) divided by twice the standard deviation of the negative cells.`,
    },
    percentPositive: {
      title: "Percent Positive & Gate Setting",
      summary: "The percentage of events within a gate depends heavily on where the gate boundary is placed.",
      body: `## Why the boundary matters

For populations that are clearly separated, a small move of the gate changes little. For a continuum of dim expression, moving the boundary can change the percentage several times over.

## Setting boundaries with controls

- **FMO controls**: the sample stained with all markers but one shows where that marker's negative cells end in the full panel, including the spread from the other fluorochromes. This is the best guide for dim markers.
- **Isotype controls**: estimate non-specific binding, but differ from the real antibody in many ways; use them with care.
- **Biological controls**: unstimulated versus stimulated cells, or known positive and negative populations in the same sample.

## Common pitfalls

- Setting the gate on an unstained control, which ignores the spread in the full panel.
- Moving gates from sample to sample by eye.
- Reporting percentages of the whole file instead of the parent population.
- Too few events: below about 100 events in a gate the percentage is very uncertain.

## Reporting

Report the percentage with its parent population ("45% of CD3+ T cells"), the event count, and how the boundary was set.`,
    },
  },
};

export default tutor;
