#pragma once
// The optional spillover matrix that the page sends with a data command as `spilloverChannels`
// (n names) and `spilloverValues` (n x n coefficients, row-major).

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace morvantix::app {

struct SpilloverInput {
  std::vector<std::string> channels;
  std::vector<double> values;  // row i, column j at i * n + j; the count is checked by the users
};

// A spillover input only when both lists were sent and the channel list is not empty.
std::optional<SpilloverInput> spillover_from_args(const std::optional<std::vector<std::string>>& channels,
                                                  const std::optional<std::vector<double>>& values);

// Succeeds when the input holds exactly n x n values for its n channels (n >= 1 when
// `require_channels`); otherwise "Invalid spillover matrix: expected {} values for {} channels".
std::expected<void, std::string> check_spillover_size(const SpilloverInput& input, bool require_channels = true);

}  // namespace morvantix::app
