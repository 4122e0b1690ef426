/*
 * Hands out the built-in blobs as views of their bytes, the two JSON-like or raw forms differing
 * only in the view's type.
 */
#include "core/model/embedded_bundle.hpp"

#include "core/common/embedded.hpp"
#include "core/marker_vocab/vocabulary.hpp"

MORVANTIX_EMBEDDED(model_manifest)
MORVANTIX_EMBEDDED(model_weights)

namespace morvantix::model::bundle {

namespace {
std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::string_view embedded_manifest_text() { return as_text(embedded_model_manifest()); }
std::span<const unsigned char> embedded_weights() { return embedded_model_weights(); }
// The qualifier is needed: the bare name would find this function itself and recurse.
std::string_view embedded_vocabulary_text() { return marker_vocab::embedded_vocabulary_text(); }

}  // namespace morvantix::model::bundle
