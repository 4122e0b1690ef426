#pragma once
// The text of the data geometry of two channels (core/proposers/bivariate.hpp) for the model. The
// lines of the text are read back later in the same request, so their wording and number formats
// are fixed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/proposers/bivariate.hpp"

namespace morvantix::ai {

using morvantix::proposers::BivariateSummary;
using morvantix::proposers::DistributionSummary;
using morvantix::proposers::kBivariateMinPairs;
using morvantix::proposers::kBivariateSampleLimit;
using morvantix::proposers::summarize_bivariate;

// "{name}: min {} P1 {} ... max {}", each number in the magnitude format.
std::string format_distribution_summary(std::string_view name, const DistributionSummary& summary);

std::string bivariate_summary_text(const BivariateSummary& summary);

// The four band vertices of a "Diagonal band vertices" line, read by splitting its bracketed
// "[x,y]" pairs (the comma separates x from y, never a decimal comma); none when the line holds
// no such list.
std::optional<std::vector<std::pair<double, double>>> read_band_vertices(std::string_view line);

}  // namespace morvantix::ai
