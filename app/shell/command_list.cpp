/*
 * Holds two separate views of the program's commands: a fixed list of names with their area and
 * mode, and the table of handlers that the dispatcher is built from. The list is constant data
 * handed out as a span. The table is filled anew on each call, by running the register function of
 * each group named in groups.def and then, when the environment asks for it, that of the test
 * probes. The two are not derived from each other and are not compared here, so a new command
 * needs both an entry in the list and a registration in its group.
 */
#include "app/shell/command_list.hpp"

#include <cstdlib>
#include <string_view>

#include "app/commands/command_groups.hpp"

namespace morvantix::app {

namespace {

// Each entry gives the name, the owning area and the mode, in the order of KnownCommand's fields.
// Name and area are both string views, so swapping them would still compile. Entries of one area
// stand together and repeat its text exactly; a different spelling would read as another area. Two
// entries are Sync, save_language_state and ai_figure_reply; nine are Exchange, among them the
// chats and the model downloads; the other 97 are Async. That makes the 108 the header states, a
// number to change along with this list. The mode is written by hand, so it has to be kept in step
// with the way the command is registered.
constexpr KnownCommand kKnownCommands[] = {
    {"save_language_state", "shell", CommandMode::Sync},
    {"prepare_for_update", "shell", CommandMode::Async},
    {"open_fcs_file", "files and plot data", CommandMode::Async},
    {"get_fcs_info", "files and plot data", CommandMode::Async},
    {"get_fcs_keywords", "files and plot data", CommandMode::Async},
    {"suggest_transforms", "files and plot data", CommandMode::Async},
    {"evict_fcs_file", "files and plot data", CommandMode::Async},
    {"get_scatter_data", "files and plot data", CommandMode::Async},
    {"get_gated_scatter_data", "files and plot data", CommandMode::Async},
    {"get_colored_scatter_data", "files and plot data", CommandMode::Async},
    {"get_density_data", "files and plot data", CommandMode::Async},
    {"get_histogram_data", "files and plot data", CommandMode::Async},
    {"get_parameter_data", "files and plot data", CommandMode::Async},
    {"get_gated_parameter_data", "files and plot data", CommandMode::Async},
    {"evaluate_gate", "files and plot data", CommandMode::Async},
    {"evaluate_gate_with_parent", "files and plot data", CommandMode::Async},
    {"auto_gate", "files and plot data", CommandMode::Async},
    {"auto_gate_dbscan", "files and plot data", CommandMode::Async},
    {"auto_gate_gmm", "files and plot data", CommandMode::Async},
    {"auto_gate_gmm_bic", "files and plot data", CommandMode::Async},
    {"auto_gate_elbow", "files and plot data", CommandMode::Async},
    {"import_compensation_matrix", "compensation and Gating-ML", CommandMode::Async},
    {"export_compensation_matrix", "compensation and Gating-ML", CommandMode::Async},
    {"auto_compensate", "compensation and Gating-ML", CommandMode::Async},
    {"calculate_fmo_thresholds", "compensation and Gating-ML", CommandMode::Async},
    {"spillover_matrix_is_valid", "compensation and Gating-ML", CommandMode::Async},
    {"modify_spillover_value", "compensation and Gating-ML", CommandMode::Async},
    {"get_spillover_matrix", "compensation and Gating-ML", CommandMode::Async},
    {"get_compensated_scatter_data", "compensation and Gating-ML", CommandMode::Async},
    {"get_compensated_density_data", "compensation and Gating-ML", CommandMode::Async},
    {"get_compensated_parameter_data", "compensation and Gating-ML", CommandMode::Async},
    {"import_gating_ml", "compensation and Gating-ML", CommandMode::Async},
    {"export_gating_ml", "compensation and Gating-ML", CommandMode::Async},
    {"get_gate_statistics", "statistics", CommandMode::Async},
    {"get_batch_gate_statistics", "statistics", CommandMode::Async},
    {"run_statistical_test", "statistics", CommandMode::Async},
    {"run_test_on_value_groups", "statistics", CommandMode::Async},
    {"run_paired_test", "statistics", CommandMode::Async},
    {"run_pairwise_tests", "statistics", CommandMode::Async},
    {"run_pairwise_on_value_groups", "statistics", CommandMode::Async},
    {"get_group_values", "statistics", CommandMode::Async},
    {"get_group_summary", "statistics", CommandMode::Async},
    {"get_value_group_summary", "statistics", CommandMode::Async},
    {"get_correlation_matrix", "statistics", CommandMode::Async},
    {"fit_dose_response_cmd", "statistics", CommandMode::Async},
    {"analyze_proliferation_cmd", "statistics", CommandMode::Async},
    {"save_workspace", "workspaces and label sets", CommandMode::Async},
    {"load_workspace", "workspaces and label sets", CommandMode::Async},
    {"clear_label_sets", "workspaces and label sets", CommandMode::Async},
    {"drop_label_set", "workspaces and label sets", CommandMode::Async},
    {"snapshot_label_sets", "workspaces and label sets", CommandMode::Async},
    {"restore_label_sets", "workspaces and label sets", CommandMode::Async},
    {"import_label_column", "workspaces and label sets", CommandMode::Async},
    {"preview_label_file", "workspaces and label sets", CommandMode::Async},
    {"cluster_into_populations", "workspaces and label sets", CommandMode::Async},
    {"export_events_csv", "exports and embedding", CommandMode::Async},
    {"export_statistics_csv", "exports and embedding", CommandMode::Async},
    {"write_statistics_csv", "exports and embedding", CommandMode::Async},
    {"write_export_text", "exports and embedding", CommandMode::Async},
    {"write_export_bytes", "exports and embedding", CommandMode::Async},
    {"read_gate_template", "exports and embedding", CommandMode::Async},
    {"write_gate_template", "exports and embedding", CommandMode::Async},
    {"svg_to_png", "exports and embedding", CommandMode::Async},
    {"svg_to_pdf", "exports and embedding", CommandMode::Async},
    {"write_conversation_zip", "exports and embedding", CommandMode::Async},
    {"compute_embedding", "exports and embedding", CommandMode::Async},
    {"embedding_progress", "exports and embedding", CommandMode::Async},
    {"suggested_embedding_parameters", "exports and embedding", CommandMode::Async},
    {"ai_predict_populations", "gating model", CommandMode::Async},
    {"ai_gating_model_guidance", "gating model", CommandMode::Async},
    {"ai_refit_chain", "gating model", CommandMode::Async},
    {"ai_flywheel_status", "gating model", CommandMode::Async},
    {"ai_flywheel_set_consent", "gating model", CommandMode::Async},
    {"ai_flywheel_purge", "gating model", CommandMode::Async},
    {"ai_load_settings", "AI settings", CommandMode::Async},
    {"ai_save_settings", "AI settings", CommandMode::Async},
    {"ai_set_credential", "AI settings", CommandMode::Async},
    {"ai_clear_all_keys", "AI settings", CommandMode::Async},
    {"ai_credential_storage", "AI settings", CommandMode::Async},
    {"ai_list_remote_models", "AI settings", CommandMode::Exchange},
    {"ai_local_backend", "AI settings", CommandMode::Async},
    {"ai_test_provider", "AI settings", CommandMode::Exchange},
    {"ai_chat_with_tools", "Copilot chat", CommandMode::Exchange},
    {"ai_chat", "Copilot chat", CommandMode::Exchange},
    {"ai_chat_streaming", "Copilot chat", CommandMode::Exchange},
    {"ai_name_populations", "Copilot chat", CommandMode::Exchange},
    {"ai_get_status", "Copilot chat", CommandMode::Async},
    {"ai_detect_system", "Copilot chat", CommandMode::Async},
    {"ai_available_models", "Copilot chat", CommandMode::Async},
    {"ai_recommended_model", "Copilot chat", CommandMode::Async},
    {"ai_suggest_gates", "gate suggestions", CommandMode::Exchange},
    {"ai_figure_reply", "Copilot figures", CommandMode::Sync},
    {"ai_download_llama_server", "local engine", CommandMode::Async},
    {"ai_repair_llama_server_runtime", "local engine", CommandMode::Async},
    {"ai_remove_llama_server", "local engine", CommandMode::Async},
    {"ai_llama_server_run_on_cpu", "local engine", CommandMode::Async},
    {"ai_llama_server_status", "local engine", CommandMode::Async},
    {"ai_llama_server_runtime_status", "local engine", CommandMode::Async},
    {"ai_llama_server_variants", "local engine", CommandMode::Async},
    {"ai_suggest_gpu_layers", "local engine", CommandMode::Async},
    {"ai_download_model", "local models and Ollama", CommandMode::Exchange},
    {"ai_cancel_download", "local models and Ollama", CommandMode::Async},
    {"ai_delete_model", "local models and Ollama", CommandMode::Async},
    {"ai_downloaded_models", "local models and Ollama", CommandMode::Async},
    {"ai_list_local_models", "local models and Ollama", CommandMode::Async},
    {"ai_ollama_status", "local models and Ollama", CommandMode::Async},
    {"ai_ollama_ensure_running", "local models and Ollama", CommandMode::Async},
    {"ai_ollama_pull_model", "local models and Ollama", CommandMode::Exchange},
};

// Only the exact text "1" turns the probes on: "true", "01" or an empty value leave them off, as
// does an unset variable.
bool test_probes_enabled() {
  const char* flag = std::getenv("MORVANTIX_TEST");
  // getenv gives null for an unset variable, and a string_view must not be made from null, so the
  // pointer is tested first.
  return flag && std::string_view(flag) == "1";
}

}  // namespace

// The span points into the constant array, and the names are string literals, so callers may keep
// either for as long as the program runs. Entries come in the order written above, which is by
// area and not by alphabet, so a search by name has to go through them one at a time.
std::span<const KnownCommand> known_commands() { return kKnownCommands; }

// Each call gives a new table and reads the environment again; no state is kept between calls. The
// caller owns the result, and run() makes its dispatcher from it once at start-up.
CommandTable build_command_table() {
  CommandTable table;
// The macro turns each line of groups.def into a call: MORVANTIX_COMMAND_GROUP(abc) would become
// register_abc_commands(table);. The definition file is included inside this function body, so
// what it expands to must be valid as statements here, and the calls run in the order of its
// lines. A group without a line there is not registered, and a line whose register function is not
// declared stops the build. The macro is undefined afterwards so that the same file can be
// included elsewhere with another meaning.
#define MORVANTIX_COMMAND_GROUP(name) register_##name##_commands(table);
#include "app/commands/groups.def"
#undef MORVANTIX_COMMAND_GROUP
  // The probes come last, after the groups have been registered, and without the variable their
  // register function is not called at all.
  if (test_probes_enabled()) register_test_probe_commands(table);
  return table;
}

}  // namespace morvantix::app
