#pragma once
// The three built-in blobs of the gating model.

#include <span>
#include <string_view>

namespace morvantix::model::bundle {

std::string_view embedded_manifest_text();
std::span<const unsigned char> embedded_weights();
std::string_view embedded_vocabulary_text();  // the marker vocabulary the model was trained with

}  // namespace morvantix::model::bundle
