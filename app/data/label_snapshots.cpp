/*
 * Converts label sets to and from the form a workspace stores. Packing turns the codes into
 * little-endian bytes, compresses them and encodes the result as base64 text; unpacking runs the
 * same steps backwards. Stored data is checked at each stage of unpacking: the file's fingerprint
 * first, then the encoding, the decompressed size, the codes against the names, and last the event
 * count of the target file. A LabelSet comes back only when all of these agree.
 */
#include "app/data/label_snapshots.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/data/label_import.hpp"
#include "app/platform/base64.hpp"
#include "core/common/error.hpp"

namespace morvantix::app {

namespace {

// Shifts rather than copying memory, so the stored bytes are the same whatever the machine's byte
// order: 258 becomes 2, 1, 0, 0.
std::vector<std::uint8_t> codes_as_bytes(std::span<const std::uint32_t> codes) {
  std::vector<std::uint8_t> bytes(codes.size() * 4);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint32_t c = codes[i];
    bytes[4 * i] = static_cast<std::uint8_t>(c);
    bytes[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    bytes[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    bytes[4 * i + 3] = static_cast<std::uint8_t>(c >> 24);
  }
  return bytes;
}

struct Inflated {
  std::vector<std::uint8_t> bytes;
  bool over_limit = false;  // more than `limit` bytes would have come out
};

// Inflates one zlib stream into a buffer that doubles as it fills, producing at most limit + 1
// bytes. A stream that ends early gives what was decoded so far.
std::expected<Inflated, std::string> inflate_at_most(std::span<const std::uint8_t> input, std::uint64_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::unexpected(std::string("the decompressor could not start"));
  // Releases the decompressor on every way out of the function. It is declared after inflateInit
  // has succeeded, so a failed start is not ended.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};

  // The extra byte tells a full result from one that is too long. With limit 8 the buffer stops at
  // 9 bytes: 8 bytes of output leave one free, while a 12-byte stream fills it and is marked on
  // the next pass. The largest limit is kept as it is, since adding 1 would wrap to 0.
  const std::uint64_t most = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
  Inflated out;
  std::size_t produced = 0;
  out.bytes.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(most, std::max<std::size_t>(4096, input.size() * 4))));
  stream.next_in = const_cast<Bytef*>(input.data());
  // zlib counts in uInt, which may be narrower than size_t, so longer input is handed over in
  // pieces; fed is how much has been given so far.
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), std::numeric_limits<uInt>::max()));
  std::size_t fed = stream.avail_in;
  while (true) {
    // Growing before the call means inflate always has room for at least one byte. The buffer is
    // never empty here, because most is at least 1, so doubling makes progress.
    if (produced == out.bytes.size()) {
      if (produced >= most) {
        out.over_limit = true;
        break;
      }
      out.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, std::uint64_t{produced} * 2)));
    }
    if (stream.avail_in == 0 && fed < input.size()) {
      const std::size_t more = std::min<std::size_t>(input.size() - fed, std::numeric_limits<uInt>::max());
      stream.next_in = const_cast<Bytef*>(input.data() + fed);
      stream.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    const std::size_t room = std::min<std::size_t>(out.bytes.size() - produced, std::numeric_limits<uInt>::max());
    stream.next_out = out.bytes.data() + produced;
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_OK) continue;
    if (status == Z_BUF_ERROR) {
      // No progress is possible with all input used up. The partial output is returned as a
      // success, so the caller has to compare its length with what it expects.
      if (stream.avail_in == 0 && fed == input.size()) break;  // the stream ends early
      continue;                                                // the output was full
    }
    if (status == Z_MEM_ERROR) return std::unexpected(std::string("out of memory"));
    return std::unexpected(std::string("corrupt deflate stream"));
  }
  // Cuts off the unused tail, so that bytes.size() is the decoded length the caller checks.
  out.bytes.resize(produced);
  return out;
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, SourceFile& out) {
  return json::read_record(value, "SourceFile", json::field("path", out.path),
                           json::field("fingerprint", out.fingerprint));
}

// Keep the fields in this order: the array form gives them by position.
json::ReadStatus read_value(const json::Json& value, LabelSetSnapshot& out) {
  return json::read_record(value, "LabelSetSnapshot", json::field("setId", out.set_id),
                           json::field("source", out.source), json::field("names", out.names),
                           json::field("events", out.events), json::field("codes", out.codes),
                           json::field_default("sourceFile", out.source_file));
}

json::OrderedJson to_json(const LabelSetSnapshot& snapshot) {
  json::OrderedJson out = json::OrderedJson::object();
  out["setId"] = snapshot.set_id;
  out["source"] = snapshot.source;
  out["names"] = snapshot.names;
  out["events"] = snapshot.events;
  out["codes"] = snapshot.codes;
  if (snapshot.source_file) {
    out["sourceFile"] = {{"path", snapshot.source_file->path}, {"fingerprint", snapshot.source_file->fingerprint}};
  } else {
    // An unbound set writes the key with null instead of leaving it out.
    out["sourceFile"] = nullptr;
  }
  return out;
}

std::expected<std::string, std::string> pack_label_codes(std::span<const std::uint32_t> codes) {
  const std::vector<std::uint8_t> bytes = codes_as_bytes(codes);
  // compressBound gives the worst-case length, so the output buffer is large enough. size is the
  // capacity going into compress2 and the real length coming out.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> compressed(size);
  const int status = compress2(compressed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
  if (status != Z_OK) return std::unexpected(std::string(zError(status)));
  // Must come before the encoding, or the unused end of the buffer would be encoded too.
  compressed.resize(size);
  return platform::base64_encode(compressed);
}

std::expected<LabelSet, std::string> unpack_snapshot(const LabelSetSnapshot& snapshot,
                                                     std::string_view file_fingerprint, std::uint64_t file_events) {
  // Compared before anything is decoded, so labels for another file are refused at little cost. A
  // snapshot bound to no file skips this and is tied to the target only by the event count check
  // further down.
  if (snapshot.source_file && snapshot.source_file->fingerprint != file_fingerprint) {
    return std::unexpected(fmt::format(
        "these labels were made for {}, and this file's contents differ -- they cannot be applied here by event index",
        snapshot.source_file->path));
  }
  auto compressed = platform::base64_decode_described(snapshot.codes);
  if (!compressed) return std::unexpected(fmt::format("the stored labels are not readable ({})", compressed.error()));

  // Four bytes per event, so 3 events allow 12 bytes. A count too large to multiply gets the
  // largest limit instead of wrapping to a small one.
  const std::uint64_t limit = snapshot.events > std::numeric_limits<std::uint64_t>::max() / 4
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : snapshot.events * 4;
  auto inflated = inflate_at_most(*compressed, limit);
  if (!inflated)
    return std::unexpected(fmt::format("the stored labels could not be decompressed ({})", inflated.error()));
  if (inflated->over_limit) {
    return std::unexpected(fmt::format("the workspace says {} events but holds more", snapshot.events));
  }
  const std::vector<std::uint8_t>& bytes = inflated->bytes;
  if (bytes.size() % 4 != 0) return std::unexpected(std::string("the stored labels are truncated"));
  const std::uint64_t count = bytes.size() / 4;
  // Catches a stream that ended early on a whole code: 2 codes where the snapshot says 3 events.
  if (count != snapshot.events) {
    return std::unexpected(fmt::format("the workspace says {} events but holds {}", snapshot.events, count));
  }
  if (count == 0) return std::unexpected(CoreError::gating("a label column needs at least one event").display());
  if (snapshot.names.size() > label_import::kMaxPopulations) {
    return std::unexpected(CoreError::gating(fmt::format("a label column may not define more than {} populations",
                                                         label_import::kMaxPopulations))
                               .display());
  }
  LabelSet set;
  set.codes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a high byte of
    // 128 or more would not fit when shifted by 24.
    const std::uint32_t code = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                               std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
    // Every code but the unlabelled one must be a position in names, so users of the set can index
    // names with it. With 2 names, 0 and 1 pass and 2 fails.
    if (code != kUnlabelledCode && code >= snapshot.names.size()) {
      return std::unexpected(
          CoreError::gating(fmt::format("code {} names no label -- this column is corrupt", code)).display());
    }
    set.codes[i] = code;
  }
  // Comes after the snapshot's own checks, so damaged data is reported as such before any mismatch
  // with the file.
  if (auto checked = label_import::check_label_count(count, file_events); !checked) {
    return std::unexpected(checked.error().display());
  }
  set.names = snapshot.names;
  set.source = snapshot.source;
  return set;
}

}  // namespace morvantix::app
