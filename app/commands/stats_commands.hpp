#pragma once
// The statistics command group (register_stats_commands) is registered in three parts.

#include "app/platform/dispatcher.hpp"

namespace morvantix::app {

// get_gate_statistics, get_batch_gate_statistics (stats_commands.cpp) and the parts below.
void register_stats_commands(CommandTable& table);

// Group values, hypothesis tests, group summaries and pairwise comparisons.
void register_stats_group_commands(CommandTable& table);

// Correlation matrix, dose-response fit and proliferation model.
void register_stats_fit_commands(CommandTable& table);

}  // namespace morvantix::app
