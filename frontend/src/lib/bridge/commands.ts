// Every command the page calls, with its argument object and its answer: `invoke` is checked
// against this map, so a command name, an argument key or the type of an answer that drifts from
// what the core reads and writes is a compile error. Argument keys are the core's own (camelCase,
// per command: `xIndex` for the plot data, `xParamIndex` for automatic gates); answers keep the
// core's snake_case keys. A command the page starts to call is added here first. The records it
// names live in ./wire, beside it, so that the bridge depends on no feature of the page: the
// features import their answer types from there.

import type { Channel } from "./channel";
import type {
  AiPopulationName,
  AiSettings,
  CatalogueModel,
  ChatWithToolsRequest,
  ChatWithToolsResponse,
  CredentialStorage,
  DownloadedModel,
  EngineProgress,
  EngineStatus,
  EngineVariant,
  GateSuggestionAnswer,
  LocalBackendAnswer,
  ModelDownloadEvent,
  ModelPrediction,
  OllamaStatus,
  ProviderType,
  RuntimeStatus,
  SystemInfo,
  WorkspaceContext,
} from "./wire/ai";
import type { ChartSummary, DoseResponseFit, PairwiseResult, ProliferationResult, StatTestGroup, TestResult, ValueGroup } from "./wire/analysis";
import type { AutoCompensationResult, FmoThreshold } from "./wire/compensation";
import type { FcsInfo, SpilloverMatrix } from "./wire/files";
import type { AutoAnswer, ChainProposal, GateCount, GatingMlReport, LabelFilePreview, LabelSetSummary } from "./wire/gates";
import type { ColoredScatterAnswer, DensityAnswer, EmbeddingAnswer, EmbeddingProgress, HistogramAnswer, ScatterAnswer, TransformSuggestion } from "./wire/plot";
import type { DownloadEvent, SavedLanguageState, UpdateHandle } from "./wire/shell";
import type { CorrelationAnswer, GateStatistics, GateStatsRequest } from "./wire/statistics";
import type { Json } from "./wire/workspace";

export type { TransformSuggestion } from "./wire/plot";

/** The matrix a data command of a compensated file carries; both keys or neither. */
export interface SpilloverArgs {
  spilloverChannels?: string[];
  spilloverValues?: number[];
}

/** A gate definition as the core reads it (`GateSpec`); null or absent for all events. */
type Gate = unknown;
type Path = { path: string };

interface ScatterArgs extends SpilloverArgs {
  path: string;
  xIndex: number;
  yIndex: number;
  gate?: Gate;
  maxEvents?: number;
  labelSetId?: string | null;
}

interface DensityArgs extends SpilloverArgs {
  path: string;
  xIndex: number;
  yIndex: number;
  gate?: Gate;
  xBins?: number;
  yBins?: number;
  xScale?: string;
  yScale?: string;
}

interface AutoGateArgs extends SpilloverArgs {
  path: string;
  xParamIndex: number;
  yParamIndex: number;
  maxEvents?: number;
  /** The plot's axes, on which the clustering runs (as for the density data); linear when absent. */
  xScale?: string;
  yScale?: string;
}

/** The shell's window label of the one window. */
type Window = { label: "main" };

export interface Commands {
  // ---- files ----
  open_fcs_file: { args: Path; answer: FcsInfo };
  evict_fcs_file: { args: Path; answer: void };
  get_fcs_keywords: { args: Path; answer: [string, string][] };
  suggest_transforms: { args: Path & SpilloverArgs; answer: TransformSuggestion[] };

  // ---- plot data ----
  get_gated_scatter_data: { args: ScatterArgs; answer: ScatterAnswer };
  get_compensated_scatter_data: { args: ScatterArgs & Required<SpilloverArgs>; answer: ScatterAnswer };
  get_colored_scatter_data: { args: ScatterArgs & { colorIndex: number }; answer: ColoredScatterAnswer };
  get_density_data: { args: DensityArgs; answer: DensityAnswer };
  get_compensated_density_data: { args: DensityArgs & Required<SpilloverArgs>; answer: DensityAnswer };
  get_histogram_data: {
    args: SpilloverArgs & {
      path: string;
      parameterIndex: number;
      gate?: Gate;
      scale?: string;
      bins?: number;
      axisMin?: number;
      axisMax?: number;
    };
    answer: HistogramAnswer;
  };

  // ---- gates ----
  evaluate_gate_with_parent: { args: SpilloverArgs & { path: string; gate: Gate; parentGate: Gate }; answer: GateCount };
  auto_gate: { args: AutoGateArgs & { nClusters: number }; answer: AutoAnswer };
  auto_gate_dbscan: { args: AutoGateArgs & { eps: number; minSamples: number }; answer: AutoAnswer };
  auto_gate_gmm: { args: AutoGateArgs & { nComponents: number }; answer: AutoAnswer };
  auto_gate_elbow: { args: AutoGateArgs & { maxK: number }; answer: { k: number; inertia: number }[] };
  auto_gate_gmm_bic: { args: AutoGateArgs & { maxK: number }; answer: { points: { k: number; bic: number }[]; suggested_k: number } };

  // ---- statistics and exports ----
  get_batch_gate_statistics: { args: SpilloverArgs & { path: string; requests: GateStatsRequest[] }; answer: { results: GateStatistics[] } };
  write_statistics_csv: { args: { path: string; contents: string }; answer: void };
  get_gate_statistics: {
    args: SpilloverArgs & { path: string; gate: Gate; parentGate: Gate | null; parameterIndices: number[] | null };
    answer: GateStatistics;
  };
  get_group_summary: { args: { groups: StatTestGroup[] }; answer: ChartSummary[] };
  get_group_values: { args: { groups: StatTestGroup[]; maxPoints?: number }; answer: { label: string; values: (number | null)[] }[] };
  run_statistical_test: { args: { testType: string; groups: StatTestGroup[] }; answer: TestResult };
  run_pairwise_tests: { args: { testType: string; groups: StatTestGroup[]; postHoc: string; control: number }; answer: PairwiseResult };
  get_value_group_summary: { args: { groups: ValueGroup[] }; answer: ChartSummary[] };
  run_test_on_value_groups: { args: { testType: string; groups: ValueGroup[] }; answer: TestResult };
  run_paired_test: { args: { testType: string; groups: { label: string; values: (number | null)[] }[] }; answer: TestResult };
  run_pairwise_on_value_groups: { args: { testType: string; groups: ValueGroup[]; postHoc: string; control: number }; answer: PairwiseResult };
  fit_dose_response_cmd: { args: { concentrations: number[]; responses: number[]; constrainSlope: string | null }; answer: DoseResponseFit };
  analyze_proliferation_cmd: {
    args: SpilloverArgs & { path: string; paramIndex: number; gate: Gate | null; maxGenerations: number };
    answer: ProliferationResult;
  };
  svg_to_png: { args: { svgContent: string; outputPath: string; dpi: number }; answer: void };
  svg_to_pdf: { args: { svgContent: string; outputPath: string }; answer: void };

  get_correlation_matrix: {
    args: SpilloverArgs & {
      path: string;
      parameterIndices: number[];
      maxEvents: number;
      population: Gate;
      scales: string[];
      method: string;
    };
    answer: CorrelationAnswer;
  };

  // ---- gate exchange and exports ----
  write_gate_template: { args: { path: string; contents: string }; answer: void };
  read_gate_template: { args: Path; answer: string };
  export_gating_ml: {
    args: { fcsPath: string; outPath: string; compensation: object; gates: { id: string; name: string; parentId: string | null; gate: Gate }[] };
    answer: { written: number; omitted: string[] };
  };
  import_gating_ml: {
    args: { fcsPath: string; xmlPath: string; currentMatrix: { channels: string[]; values: number[] } | null };
    answer: GatingMlReport;
  };
  export_events_csv: {
    args: SpilloverArgs & { path: string; outputPath: string; gate: Gate; parameterIndices: number[] | null };
    answer: number;
  };
  write_export_text: { args: { path: string; contents: string }; answer: void };
  write_conversation_zip: { args: { path: string; entries: { name: string; contents: string }[] }; answer: void };
  write_export_bytes: { args: { path: string; dataBase64: string }; answer: void };
  compute_embedding: {
    args: { request: { path: string; parameters: number[]; maxPoints: number; nNeighbors: number; seed: number; token: string } };
    answer: EmbeddingAnswer;
  };
  embedding_progress: { args: { token: string }; answer: EmbeddingProgress };

  // ---- compensation ----
  get_spillover_matrix: { args: Path; answer: SpilloverMatrix | null };
  modify_spillover_value: {
    args: { modification: { channels: string[]; values: number[]; from_index: number; into_index: number; new_value: number } };
    answer: SpilloverMatrix;
  };
  import_compensation_matrix: { args: Path; answer: SpilloverMatrix };
  export_compensation_matrix: { args: { path: string; channels: string[]; values: number[] }; answer: void };
  spillover_matrix_is_valid: { args: { channels: string[]; values: number[] }; answer: boolean };
  auto_compensate: {
    args: {
      controls: { channel: string; path: string }[];
      unstainedPath: string | null;
      detectorChannels: string[];
      positivePercent?: number;
      negativePercent?: number;
    };
    answer: AutoCompensationResult;
  };
  calculate_fmo_thresholds: {
    args: { controls: { missing_channel: string; path: string }[]; detectorChannels: string[] };
    answer: FmoThreshold[];
  };

  // ---- workspaces and label sets ----
  save_workspace: { args: { path: string; data: string }; answer: void };
  load_workspace: { args: Path; answer: string };
  snapshot_label_sets: { args: Record<string, never>; answer: Json[] };
  restore_label_sets: { args: { fcsPath: string; snapshots: Json[] }; answer: string[] };
  clear_label_sets: { args: Record<string, never>; answer: void };
  preview_label_file: { args: { request: { fcsPath: string; labelPath: string; hasHeader: boolean } }; answer: LabelFilePreview };
  import_label_column: {
    args: { request: { fcsPath: string; labelPath: string; hasHeader: boolean; column: number } };
    answer: LabelSetSummary;
  };
  cluster_into_populations: {
    args: { request: { fcsPath: string; parameters: number[]; algorithm: string; k: number; seed: number } };
    answer: LabelSetSummary;
  };

  // ---- AI settings, assistant turns, local engine and models ----
  ai_load_settings: { args: Record<string, never>; answer: AiSettings };
  ai_save_settings: { args: { settings: AiSettings }; answer: unknown };
  ai_set_credential: { args: { providerType: ProviderType; field: string; value: string | null }; answer: AiSettings };
  ai_clear_all_keys: { args: Record<string, never>; answer: AiSettings };
  ai_credential_storage: { args: Record<string, never>; answer: CredentialStorage };
  ai_local_backend: { args: Record<string, never>; answer: LocalBackendAnswer };
  ai_list_remote_models: { args: { providerType: ProviderType }; answer: string[] };
  ai_test_provider: { args: { providerType: ProviderType }; answer: string };
  ai_gating_model_guidance: { args: Record<string, never>; answer: string };
  ai_chat_with_tools: { args: { request: ChatWithToolsRequest }; answer: ChatWithToolsResponse };
  ai_suggest_gates: {
    args: { request: { instruction: string; file_path: string; workspace_context: WorkspaceContext } };
    answer: GateSuggestionAnswer;
  };
  ai_name_populations: {
    args: { request: { file_path: string; gate_ids: string[]; workspace_context: WorkspaceContext } };
    answer: AiPopulationName[];
  };
  ai_predict_populations: { args: { filePath: string }; answer: ModelPrediction };
  ai_refit_chain: { args: { filePath: string; overrides: Record<string, number> }; answer: ChainProposal[] };
  ai_figure_reply: { args: { requestId: string; reply: unknown }; answer: unknown };
  ai_detect_system: { args: Record<string, never>; answer: SystemInfo };
  ai_available_models: { args: Record<string, never>; answer: CatalogueModel[] };
  ai_recommended_model: { args: Record<string, never>; answer: string | null };
  ai_downloaded_models: { args: Record<string, never>; answer: DownloadedModel[] };
  ai_download_model: { args: { modelId: string; onProgress: Channel<ModelDownloadEvent> }; answer: unknown };
  ai_cancel_download: { args: Record<string, never>; answer: unknown };
  ai_delete_model: { args: { modelId: string }; answer: unknown };
  ai_ollama_status: { args: Record<string, never>; answer: OllamaStatus };
  ai_ollama_ensure_running: { args: Record<string, never>; answer: string };
  ai_ollama_pull_model: { args: { modelName: string }; answer: string };
  ai_llama_server_status: { args: Record<string, never>; answer: EngineStatus };
  ai_llama_server_runtime_status: { args: Record<string, never>; answer: RuntimeStatus };
  ai_llama_server_variants: { args: Record<string, never>; answer: EngineVariant[] };
  ai_download_llama_server: { args: { variantId: string; onProgress: Channel<EngineProgress> }; answer: unknown };
  ai_repair_llama_server_runtime: { args: { onProgress: Channel<EngineProgress> }; answer: unknown };
  ai_llama_server_run_on_cpu: { args: Record<string, never>; answer: unknown };
  ai_remove_llama_server: { args: Record<string, never>; answer: unknown };

  // ---- shell ----
  save_language_state: { args: { state: SavedLanguageState }; answer: void };
  prepare_for_update: { args: Record<string, never>; answer: null };
  "plugin:updater|check": { args: Record<string, never>; answer: UpdateHandle | null };
  "plugin:updater|download": { args: { onEvent: Channel<DownloadEvent>; rid: number }; answer: number };
  "plugin:updater|install": { args: { updateRid: number; bytesRid: number }; answer: void };
  "plugin:process|restart": { args: Record<string, never>; answer: void };
  "plugin:app|version": { args: Record<string, never>; answer: string };
  "plugin:dialog|open": { args: { options: object }; answer: string | string[] | null };
  "plugin:dialog|save": { args: { options: object }; answer: string | null };
  "plugin:dialog|message": { args: { message: string; title: string; kind?: string; buttons: object }; answer: string };
  "plugin:path|resolve_directory": { args: { directory: number }; answer: string };
  "plugin:path|join": { args: { paths: string[] }; answer: string };
  "plugin:window|set_title": { args: Window & { value: string }; answer: void };
  "plugin:window|destroy": { args: Window; answer: void };
  "plugin:window|inner_position": { args: Window; answer: { x: number; y: number } };
  "plugin:window|inner_size": { args: Window; answer: { width: number; height: number } };
  "plugin:window|current_monitor": {
    args: Window;
    answer: { scaleFactor: number; workArea: { position: { y: number }; size: { height: number } } } | null;
  };
  "plugin:event|listen": { args: { event: string; target: { kind: string; label?: string }; handler: number }; answer: unknown };
  "plugin:event|unlisten": { args: { event: string; eventId: number }; answer: void };
  "plugin:event|emit": { args: { event: string; payload?: unknown }; answer: void };
  "plugin:shell|open": { args: Path; answer: void };
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandAnswer<C extends CommandName> = Commands[C]["answer"];

/** The arguments after the name: optional for the commands that take none. */
export type ArgsOf<C extends CommandName> = Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

/** A checked command call; stores take one of these so that tests can answer in the core's place. */
export type Invoke = <C extends CommandName>(command: C, ...args: ArgsOf<C>) => Promise<CommandAnswer<C>>;

/** One call as data: the command with its arguments (plot requests, automatic-gate runs). */
export type CommandCall<C extends CommandName = CommandName> = { [K in C]: { command: K; args: CommandArgs<K> } }[C];
