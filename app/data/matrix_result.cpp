/*
 * Carries a file's own spillover matrix to the page: a path is resolved through the dataset cache,
 * the optional keyword is copied out of the parsed text, and the copy can then be turned into
 * JSON.
 */
#include "app/data/matrix_result.hpp"

#include "app/data/dataset_cache.hpp"
#include "core/common/json_writer.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::app {

json::OrderedJson to_json(const MatrixResult& matrix) {
  json::OrderedJson out = json::OrderedJson::object();
  out["channels"] = matrix.channels;
  out["values"] = json::finite_array(matrix.values);
  out["size"] = matrix.size;
  out["is_valid"] = matrix.is_valid;
  return out;
}

std::optional<MatrixResult> clone_spillover_matrix(const std::optional<fcs::Spillover>& spillover) {
  if (!spillover) return std::nullopt;
  // Validity is whether building the compensation matrix succeeds; a failure still returns the
  // channels and values, with is_valid false.
  return MatrixResult{spillover->channels, spillover->values, spillover->channels.size(),
                      compensation::CompensationMatrix::from_spillover(*spillover).has_value()};
}

std::expected<std::optional<MatrixResult>, std::string> get_spillover_matrix(std::string_view path) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  return clone_spillover_matrix((*file)->text.spillover);
}

}  // namespace morvantix::app
