// How a tool call of the assistant is named on its card: the icon and the label of the tools the
// catalogue has a label for; any other tool shows its own name with the settings cog.

import copilotTexts from "../i18n/en/copilot";

type Translate = (key: string) => string;

/** The page's own icons (names of the icon set), so that no emoji font is needed. */
export type ToolIcon = "layers" | "file" | "curve" | "rectangle" | "quadrant" | "polygon" | "cursor" | "sparkles" | "save" | "settings";

const TOOL_ICONS: Record<string, ToolIcon> = {
  list_parameters: "layers",
  get_sample_metadata: "file",
  get_statistics: "curve",
  create_gate: "rectangle",
  create_quadrant_gates: "quadrant",
  create_boolean_gate: "polygon",
  evaluate_gate: "cursor",
  list_gates: "layers",
  set_plot_parameters: "curve",
  set_transform: "curve",
  suggest_gating_strategy: "sparkles",
  build_figure: "curve",
  export_figure: "save",
};

/** Tools shown under another tool's label. */
const TOOL_LABEL_OF: Record<string, string> = {
  create_quadrant_gates: "create_gate",
  create_boolean_gate: "create_gate",
  analyze_bivariate_distribution: "analyze_distributions",
};

/** The tools with a label in the catalogue (copilot.toolCard.tools.*), as the English catalogue lists them. */
const LABELLED = new Set(Object.keys(copilotTexts.toolCard.tools));

export function toolLabel(name: string, t: Translate): string {
  const key = TOOL_LABEL_OF[name] ?? name;
  return LABELLED.has(key) ? t(`copilot.toolCard.tools.${key}`) : name;
}

/** The icon of a tool's card; a tool without one of its own (or without a label) shows the settings cog. */
export const toolIcon = (name: string): ToolIcon => (LABELLED.has(TOOL_LABEL_OF[name] ?? name) ? (TOOL_ICONS[name] ?? "settings") : "settings");

/** Whether a tool call's arguments are worth a section of their own. */
export const hasKeys = (value: unknown) => !!value && typeof value === "object" && Object.keys(value).length > 0;
