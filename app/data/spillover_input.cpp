/*
 * Pairs the two optional command arguments into one spillover input and, as a separate step,
 * checks its size.
 */
#include "app/data/spillover_input.hpp"

#include <fmt/format.h>

namespace morvantix::app {

std::optional<SpilloverInput> spillover_from_args(const std::optional<std::vector<std::string>>& channels,
                                                  const std::optional<std::vector<double>>& values) {
  if (!channels || !values || channels->empty()) return std::nullopt;
  return SpilloverInput{*channels, *values};
}

std::expected<void, std::string> check_spillover_size(const SpilloverInput& input, bool require_channels) {
  const std::size_t n = input.channels.size();
  // Three channels need 9 values. Zero channels and zero values also satisfy n * n, so
  // require_channels needs its own test.
  if (input.values.size() == n * n && (n >= 1 || !require_channels)) return {};
  return std::unexpected(fmt::format("Invalid spillover matrix: expected {} values for {} channels", n * n, n));
}

}  // namespace morvantix::app
