#pragma once
// Label sets as a workspace carries them: JSON records whose codes are packed as 32-bit
// little-endian integers, compressed into one zlib stream (level 6) and written in standard base64.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/label_store.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::app {

struct LabelSetSnapshot {
  std::string set_id;
  std::string source;
  std::vector<std::string> names;
  std::uint64_t events = 0;
  std::string codes;                      // packed
  std::optional<SourceFile> source_file;  // none: bound to no file
};

json::ReadStatus read_value(const json::Json& value, SourceFile& out);  // {path, fingerprint}

// Object keys setId, source, names, events, codes, sourceFile ({path, fingerprint} or null), or
// an array of them in that order.
json::ReadStatus read_value(const json::Json& value, LabelSetSnapshot& out);
json::OrderedJson to_json(const LabelSetSnapshot& snapshot);

// The packed text of the codes. Fails with the compressor's description.
std::expected<std::string, std::string> pack_label_codes(std::span<const std::uint32_t> codes);

// The set a snapshot holds, checked against the file it is restored into (its fingerprint and
// event count). Failures are the snapshot's own fault, without the source prefix: "these labels
// were made for {}, ...", "the stored labels are not readable ({})", "the stored labels could not
// be decompressed ({})", "the stored labels are truncated", "the workspace says {} events but
// holds {}" and the Gating errors of the label-column checks. The codes never inflate to more
// than the snapshot's event count allows.
std::expected<LabelSet, std::string> unpack_snapshot(const LabelSetSnapshot& snapshot,
                                                     std::string_view file_fingerprint, std::uint64_t file_events);

}  // namespace morvantix::app
