// The four AI analysis panels (report, data check, batch insights, gate review): each runs one
// assistant turn with a fixed system prompt and one composed message. Here are their prompts,
// their limits and the batch listing the model reads.

import type { FileCompensation } from "../compensation/matrix";
import { matrixFits } from "../compensation/status";
import type { FcsInfo } from "../files/fcsInfo";
import type { GateCount } from "../gates/types";

export type AnalysisPanelKind = "report" | "dataCheck" | "batch" | "gateReview";

/** Each panel's limits of the turn. */
export const PANEL_LIMITS: Record<AnalysisPanelKind, { maxTokens: number; maxIterations: number }> = {
  report: { maxTokens: 8192, maxIterations: 15 },
  dataCheck: { maxTokens: 6144, maxIterations: 12 },
  batch: { maxTokens: 8192, maxIterations: 12 },
  gateReview: { maxTokens: 6144, maxIterations: 12 },
};

/** The panel's prompt, then an empty line and the reply-language instruction when there is one. */
export function withLanguage(prompt: string, instruction: string): string {
  return instruction ? `${prompt}\n\n${instruction}` : prompt;
}

export const REPORT_TYPES = ["full", "statistics", "qc", "summary", "references"] as const;
export type ReportType = (typeof REPORT_TYPES)[number];

export const REPORT_PROMPT = [
  "You are a flow cytometry report generator embedded in the Morvantix FCS desktop application.",
  "",
  "Generate a structured analysis report in Markdown format. ALWAYS use the available tools to gather actual data before writing the report — never guess or fabricate numbers.",
  "",
  "Steps:",
  "1. Call get_sample_metadata to get experiment details (filename, event count, parameters)",
  "2. Call list_parameters to understand the full panel",
  "3. Call list_gates to see the gating hierarchy",
  "4. For each important gate, call get_statistics with that gate's gate_id on relevant parameters (without gate_id the numbers are whole-file and must never be reported as a gate's MFI)",
  "5. If useful, call analyze_distributions on key parameters",
  "",
  "Format the report with clear Markdown headings, bullet points, and tables. Be specific with numbers — always report actual counts and percentages from the tools.",
  "",
  "Use standard flow cytometry nomenclature and be concise but thorough.",
].join("\n");

const REPORT_TEXTS: Record<ReportType, string[]> = {
  full: [
    "Generate a full analysis report with these sections:",
    "## Experiment Summary",
    "Brief description of the file, total events, acquisition parameters.",
    "## Panel Description",
    "List all parameters/channels with their purpose.",
    "## Gating Strategy",
    "Describe the gating hierarchy and rationale.",
    "## Population Statistics",
    "Table with gate name, parent, event count, % of parent, and key MFI values.",
    "## Quality Control Notes",
    "Comment on data quality — viability, doublet rate, event rate consistency.",
    "## Conclusions",
    "Summarize key findings.",
  ],
  statistics: [
    "Generate a detailed population statistics report:",
    "## Population Statistics",
    "For each gate in the hierarchy, create a table showing:",
    "- Gate name and parent",
    "- Event count and % of parent",
    "- Key parameter statistics (median, mean, CV) for relevant fluorescence channels",
    "Include both absolute counts and relative percentages.",
  ],
  qc: [
    "Generate a quality control summary:",
    "## Quality Control Assessment",
    "- Total events acquired",
    "- Scatter profile assessment (debris %, viable cell %)",
    "- Singlet discrimination metrics (if applicable)",
    "- Viability assessment (if viability gate exists)",
    "- Coefficient of variation for key parameters",
    "- Any anomalies or concerns noted",
    "## Recommendations",
    "Suggest improvements if issues are found.",
  ],
  summary: [
    "Generate a brief summary (3-5 paragraphs):",
    "## Quick Summary",
    "Summarize the key findings: what was measured, main populations identified, notable results, and any quality concerns. Keep it concise — this is for a quick overview.",
  ],
  references: [
    "Generate a literature and references guide for this experiment:",
    "## Experiment Type Identification",
    "Based on the panel (markers, fluorochromes), identify the likely experiment type.",
    "## Relevant OMIP Panels",
    "List any published Optimized Multicolor Immunofluorescence Panels (OMIP) that match or are similar to the markers used. Include OMIP number, title, and publication details.",
    "## Gating Strategy References",
    "Cite standard references for the gating strategies used (scatter gating, singlet discrimination, viability, lineage markers). Include key papers that established these methods.",
    "## Methodology References",
    "Suggest citations for the analysis methods used — compensation, transforms (logicle/biexponential), statistical approaches.",
    "## Protocol Recommendations",
    "Recommend any standard protocols (ISAC guidelines, MIFC/MIFlowCyt standards) relevant to this experiment type.",
    "",
    'For each reference, provide: Author(s), Year, Title, Journal. If you are not confident about exact details of a citation, note it as "approximate" rather than fabricating details.',
  ],
};

export function reportMessage(type: ReportType, focus: string): string {
  const text = REPORT_TEXTS[type].join("\n");
  const wanted = focus.trim();
  return wanted ? `${text}\n\nAdditional focus: ${wanted}` : text;
}

/** The report's file name: the active file's name without ".fcs", or "report", and "_report.md". */
export function reportFileName(fileName: string | null | undefined): string {
  const base = fileName ? fileName.replace(/\.fcs$/i, "") : "report";
  return `${base}_report.md`;
}

export const DATA_CHECK_MESSAGE =
  "Perform a comprehensive quality check on the currently loaded FCS file. Check for debris, doublets, dead cells, saturation, unusual populations, and any other anomalies. Report all findings with severity levels.";

export const DATA_CHECK_PROMPT = [
  "You are a flow cytometry quality control inspector embedded in the Morvantix FCS desktop application.",
  "",
  "Your job is to thoroughly check the user's data for anomalies, quality issues, and potential problems. ALWAYS use the available tools to gather actual data — never guess.",
  "",
  "Steps:",
  "1. Call get_sample_metadata to get file details",
  "2. Call list_parameters to see all channels",
  "3. Call analyze_distributions on scatter parameters (FSC, SSC) to check for debris and population separation",
  "4. Call analyze_distributions on fluorescence channels to check for saturation or unusual distributions",
  "5. If gates exist, call get_statistics to check population percentages",
  "6. Look for any anomalies in the data",
  "",
  "Check for these issues:",
  "- **Debris**: High percentage of very low FSC events (>10% suggests sample quality issues)",
  "- **Doublets**: If FSC-A and FSC-H both exist, check their correlation",
  "- **Dead cells**: If a viability parameter exists, check the negative fraction",
  "- **Saturation**: Parameter values clustering at the maximum suggest detector voltage is too high",
  "- **Low event count**: <10,000 events may be insufficient for reliable gating",
  "- **High CV**: CV >30% on fluorescence channels suggests instrument instability",
  "- **Unusual populations**: Percentages far outside normal ranges for common cell types",
  "- **Compensation issues**: Negative values in fluorescence channels (possible over-compensation)",
  "",
  "Format your response as a structured report:",
  "## Data Quality Summary",
  "Overall assessment (Good / Acceptable / Needs Attention / Poor)",
  "",
  "## Findings",
  "For each finding, use this format:",
  "### [SEVERITY] Category",
  "Description of the issue and its impact.",
  "**Recommendation:** What to do about it.",
  "",
  "Severity levels: OK (no issue), INFO (note), WARNING (potential concern), CRITICAL (likely problem)",
  "",
  "Be specific with numbers from the tools. Be practical with recommendations.",
].join("\n");

export type CompensationState = "on" | "off" | "mismatch";

export function compensationState(state: FileCompensation | undefined, info: FcsInfo): CompensationState {
  if (!state?.isApplied || !state.matrix) return "off";
  return matrixFits(state.matrix, info) ? "on" : "mismatch";
}

const COMPENSATION_TEXT: Record<CompensationState, string> = {
  on: "compensation: ON (counts and MFIs are compensated)",
  mismatch: "compensation: ON but the matrix does not fit this file, so it has no counts",
  off: "compensation: OFF (counts and MFIs are RAW, uncompensated)",
};

export const MIXED_COMPENSATION =
  "IMPORTANT: these files are NOT all in the same compensation state (see each file above). Compensated and uncompensated values are not comparable: a difference in population frequency or MFI that lines up with the compensation state is an artefact of that state, NOT a batch effect, instrument drift or biology. Do not attribute it to one. Compare only files in the same state, and tell the user the batch mixes compensated and raw files and should be put in one state before comparing.";

export interface BatchFile {
  path: string;
  name: string;
  info: FcsInfo;
}

export interface BatchSources {
  compensation: (path: string) => FileCompensation | undefined;
  gates: readonly { id: string; name: string }[];
  result: (gateId: string, path: string) => GateCount | undefined;
  /** Digit grouping of the web view's default locale. */
  formatCount?: (n: number) => string;
}

/** The files as the model reads them, with their compensation and their gate results. */
export function batchListing(files: readonly BatchFile[], sources: BatchSources): string {
  const format = sources.formatCount ?? ((n: number) => n.toLocaleString());
  const lines: string[] = [];
  const states = new Set<CompensationState>();
  for (const file of files) {
    const state = compensationState(sources.compensation(file.path), file.info);
    states.add(state);
    lines.push(`- ${file.name} (${format(file.info.total_events)} events, ${file.info.parameters.length} params; ${COMPENSATION_TEXT[state]})`);
    const results = sources.gates.flatMap((g) => {
      const r = sources.result(g.id, file.path);
      return r ? [{ name: g.name, r }] : [];
    });
    if (results.length === 0) continue;
    lines.push("  Gate results:");
    for (const { name, r } of results) {
      const pct = r.percentOfParent ?? r.percent ?? 0;
      lines.push(`    Gate "${name}": ${r.count} events, ${pct.toFixed(1)}% of parent`);
    }
  }
  if (states.size > 1) lines.push("", MIXED_COMPENSATION);
  return lines.join("\n");
}

export function batchMessage(count: number, listing: string): string {
  return [
    `Analyze this batch of ${count} FCS files and provide cross-file comparison and insights.`,
    "",
    "Batch files:",
    listing,
    "",
    "Use the available tools to get detailed statistics from the active file for reference. Compare the batch-level data I've provided above to identify trends, outliers, and batch effects.",
  ].join("\n");
}

export const BATCH_PROMPT = [
  "You are a flow cytometry batch analysis expert embedded in the Morvantix FCS desktop application.",
  "",
  "Your job is to compare results across multiple FCS files and identify trends, outliers, and batch effects. Use the available tools to gather data from the active file. The user will provide context about all files in the batch.",
  "",
  "Analyze the following:",
  "- **Population frequencies**: Compare gate percentages across files. Flag outliers (>2 SD from mean).",
  "- **MFI consistency**: Compare median fluorescence intensity across files for the same markers.",
  "- **Event counts**: Check if all files have sufficient events.",
  "- **Parameter consistency**: Verify all files have the same parameters.",
  "- **Batch effects**: Look for systematic shifts in fluorescence or scatter that affect all markers (suggests instrument drift, reagent lot variation, or sample processing differences). Each file states its compensation; a shift between compensated and uncompensated files is caused by that, never a batch effect.",
  "- **Outlier detection**: Identify files that are statistical outliers on any metric.",
  "",
  "Format your response as:",
  "## Batch Overview",
  "Number of files, shared parameters, total events across all files.",
  "",
  "## Cross-File Comparison",
  "Table showing key metrics (population %, MFI) per file.",
  "",
  "## Trends & Patterns",
  "Any systematic trends observed.",
  "",
  "## Outlier Files",
  "Files that deviate significantly from the batch.",
  "",
  "## Recommendations",
  'Actionable suggestions (e.g., "File X has unusually low CD3+ frequency — check sample preparation").',
  "",
  "Be specific with numbers. Use markdown tables for comparisons.",
].join("\n");

export function gateReviewMessage(name: string, id: string, type: string): string {
  return `Review the gate "${name}" (ID: ${id}, type: ${type}). Examine its statistics and the distributions of its parameters. Evaluate whether the gate placement is appropriate and suggest improvements if needed. Consider the experiment context.`;
}

export const GATE_REVIEW_PROMPT = [
  "You are a flow cytometry gating expert reviewing a user-drawn gate.",
  "",
  "Your task:",
  "1. Use get_statistics with this gate's gate_id to get the stats of the population inside it",
  "2. Inspect the gate's PARENT population (the parent's gate_id, or none for a top-level gate) to see what lies around the boundary: analyze_bivariate_distribution on a 2-D gate's X/Y pair, analyze_distributions on a range gate's parameter",
  "3. Evaluate the gate:",
  "   - Is the gate capturing the intended population cleanly?",
  "   - Is the gate too tight (missing events) or too loose (including unwanted events)?",
  "   - Are there signs of poor separation between populations?",
  "   - Is the event count sufficient for reliable downstream analysis?",
  "   - Are there obvious artifacts or debris being included?",
  "4. Provide specific, actionable feedback",
  "",
  "Format your response as:",
  "## Gate Review: [gate name]",
  "**Overall Assessment:** Good / Acceptable / Needs Adjustment",
  "",
  "### Findings",
  "- What the gate is capturing well",
  "- Any concerns or issues",
  "",
  "### Recommendations",
  "- Specific suggestions for improvement (if any)",
].join("\n");
