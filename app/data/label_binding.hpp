#pragma once
// The label-binding fingerprint: what binds a label set (codes addressed by event index) to the
// contents of the file it was made for, independent of the path the file was opened from.
//
// 64 lower-case hex digits of SHA-256 over: the tag "morvantix-label-binding-v1" and a zero byte;
// the event count and the number m of measured parameters (those before the first derived one),
// each as u64 little-endian; every keyword sorted by key bytes, as key, 0, value, 0; then the
// values of the first min(m, columns) columns, as little-endian IEEE bytes exactly as stored, of
// the events 0, s, 2s, ... (s = max(rows / 1024, 1)) followed by the last event once more.
//
// Stored workspaces carry fingerprints, so none of this may ever change.

#include <string>
#include <string_view>

#include "core/fcs/types.hpp"

namespace morvantix::app {

inline constexpr std::string_view kLabelBindingTag = "morvantix-label-binding-v1";

std::string label_binding_fingerprint(const fcs::FcsFile& file);

}  // namespace morvantix::app
