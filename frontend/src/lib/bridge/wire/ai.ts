// The records the core's AI commands answer, as far as the page reads them; keys are the core's.

import type { AssistantAction } from "./assistantAction";
import type { ChainProposal, GateSpec } from "./gates";
import type { PRIVACY_MODES, PROVIDER_RECORDS } from "./providerRecords";

export type LocalBackendAnswer = "builtin" | "ollama" | "unset";

export interface CredentialStorage {
  available: boolean;
  backend: string;
  detail: string;
}

// ---- the workspace context sent with every assistant request ----

export interface GateContextEntry {
  id: string;
  name: string;
  gate_type: string;
  parent_id: string | null;
  event_count: number | null;
  percent_of_parent: number | null;
  axes: string | null;
  axis_indices: number[] | null;
  population_gate: GateSpec | null;
  origin: string;
  this_conversation: boolean;
}

export interface PlotContext {
  x_parameter: number;
  y_parameter: number;
  x_transform: string;
  y_transform: string;
}

export interface WorkspaceContext {
  active_file_path: string | null;
  gates: GateContextEntry[];
  current_plot: PlotContext | null;
  spillover_channels: string[] | null;
  spillover_values: number[] | null;
  parameter_aliases: { index: number; alias: string }[] | null;
  open_files: { name: string; path: string }[];
  sample_groups: { id: string; name: string; file_paths: string[] }[];
}

// ---- assistant turns ----

export interface ChatMessage {
  role: "user" | "assistant";
  content: string;
}

export interface ChatOptions {
  maxTokens?: number;
  maxIterations?: number;
  readOnly?: boolean;
  intentHint?: "chat" | "question" | "data_question" | "action";
  requestId?: string;
}

export interface ChatWithToolsRequest {
  messages: ChatMessage[];
  system_prompt: string;
  workspace_context: WorkspaceContext;
  max_tokens: number | null;
  max_iterations: number | null;
  read_only: boolean;
  intent_hint: string | null;
  request_id: string | null;
}

export interface ToolExecution {
  tool_name: string;
  arguments: unknown;
  result: string;
  is_error: boolean;
  status: "ran" | "not_run" | "refused" | "failed";
  duration_ms: number;
}

export interface ChatWithToolsResponse {
  content: string;
  tool_executions: ToolExecution[];
  actions: AssistantAction[];
  usage: { input_tokens: number; output_tokens: number };
  moved_gates: { gate: string; parent: string }[];
  unmatched_numbers: string[];
  intent: { intent: string; source: string; latency_ms: number } | null;
}

export interface GateSuggestion {
  name: string;
  gate_type: string;
  x_parameter_index: number;
  y_parameter_index: number | null;
  coordinates: unknown;
  parent_gate_name?: string | null;
  rationale: string;
}

export interface GateSuggestionAnswer {
  explanation: string;
  suggestions: GateSuggestion[];
  withheld: { name: string; reason: string }[];
  tool_executions: ToolExecution[];
  usage: { input_tokens: number; output_tokens: number };
}

export interface AiPopulationName {
  gate_id: string;
  suggested_name: string;
  rationale: string;
}

// ---- the machine, the local engine and the local models ----

export interface GpuInfo {
  name: string;
  vram_mb: number;
  vram_known: boolean;
  compute_api: string[];
}

export interface SystemInfo {
  arch: string;
  cpu_cores: number;
  total_ram_mb: number;
  available_ram_mb: number;
  gpus: GpuInfo[];
  recommended_tier: Tier;
}

export interface ModelEvidence {
  measured: string;
  attempted: number;
  runs: number;
  malformed: number;
  calls: number;
  cd4_f1?: number | null;
  cd8_f1?: number | null;
  hit_turn_limit?: number;
}

export interface CatalogueModel {
  id: string;
  name: string;
  size_bytes: number;
  quantization: string;
  description: string;
  tier: Tier;
  license?: string | null;
  license_source?: string | null;
  supports_tool_use: boolean;
  evidence: ModelEvidence | null;
}

export interface EngineStatus {
  available: boolean;
  managed: boolean;
  variant: string | null;
  runtime_incomplete: boolean;
  runtime_from_path: boolean;
  cpu_fallback: boolean;
  runtime_repair_mb: number;
}

export interface EngineVariant {
  id: string;
  name: string;
  description: string;
  download_url: string;
  size_mb: number;
  gpu_support: "none" | "vulkan" | "cuda";
}

export type RuntimeVerdict = "not_running" | "starting" | "verified_gpu" | "cpu" | "gpu_not_verified";

export interface RuntimeStatus {
  running: boolean;
  verdict: RuntimeVerdict;
  variant: string | null;
  model_path: string | null;
  gpu_layers?: number | null;
  offloaded_layers: number | null;
  total_layers: number | null;
  gpu_ignored: boolean;
  runtime_incomplete: boolean;
  runtime_from_path: boolean;
  cpu_fallback: boolean;
  last_error: string | null;
  log_path: string | null;
  engine: { n_ctx: number | null; cache_type_k: string | null; cache_type_v: string | null; flash_attention: boolean | null } | null;
  planned_ctx_size: number | null;
  starting_secs?: number | null;
}

export interface EngineProgress {
  stage: string;
  percent: number;
  message: string;
}

export type ModelDownloadEvent =
  | { type: "started"; total_bytes: number }
  | { type: "progress"; downloaded_bytes: number; total_bytes: number }
  | { type: "verifying" }
  | { type: "completed" }
  | { type: "cancelled" }
  | { type: "error"; message: string };

/** The core's provider types and privacy modes, from its records (`providerRecords.ts`). */
export type ProviderType = (typeof PROVIDER_RECORDS)[number]["type"];

export type PrivacyMode = (typeof PRIVACY_MODES)[number];

/** One provider's entry of the AI settings as the core sends it to the page: secrets only as flags. */
export interface ProviderConfig {
  provider_type: ProviderType;
  enabled: boolean;
  model?: string | null;
  region?: string | null;
  endpoint?: string | null;
  has_api_key?: boolean;
  has_access_key_id?: boolean;
  has_secret_access_key?: boolean;
  has_session_token?: boolean;
  [other: string]: unknown;
}

/** The AI settings as the page sees them; keys the page does not know are kept and sent back. */
export interface AiSettings {
  active_provider: ProviderType | null;
  privacy_mode: PrivacyMode;
  providers: ProviderConfig[];
  session_only_keys: boolean;
  total_input_tokens: number;
  total_output_tokens: number;
  /** Texts the core asks the page to show with the settings. */
  warnings?: string[];
  [other: string]: unknown;
}

export interface OllamaModel {
  name: string;
  tools: "yes" | "no" | "unknown";
}

export interface OllamaStatus {
  installed: boolean;
  running: boolean;
  models: OllamaModel[];
  model_ready?: boolean;
  configured_model?: string | null;
}

export interface DownloadedModel {
  id: string;
  name: string;
  path: string;
  size_bytes: number;
  quantization: string;
}

/** The tiers of local models, smallest first. */
export type Tier = "tiny" | "small" | "medium" | "large";

export interface PredictedPopulation {
  label: string;
  percent_of_total: number;
  event_count: number;
  blocked_by: string;
}

export interface SuggestedModelGate {
  population: string;
  label: string;
  parent_population: string;
  x_param_index: number;
  y_param_index: number;
  x_name: string;
  y_name: string;
  vertices: [number, number][];
  captured_fraction: number;
  contamination_fraction: number;
  usable: boolean;
}

export interface ModelPrediction {
  verdict: string;
  distribution_status: string;
  novel_fraction: number;
  reasons: string[];
  recommended_action: string;
  calibration_caveat: string;
  populations: PredictedPopulation[];
  suggested_gates: SuggestedModelGate[];
  chain_proposals?: ChainProposal[] | null;
  not_trained: string[];
  sample_id: string;
  n_cells: number;
  model_provenance: string;
  markers_read: string[];
  markers_unreadable: string[];
}
