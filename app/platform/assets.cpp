#include "app/platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "core/common/json_reader.hpp"

namespace morvantix::platform {

std::expected<AssetTable, std::string> AssetTable::from_pack(std::span<const std::uint8_t> pack) {
  if (pack.size() < 4) return std::unexpected(std::string("the asset pack is truncated"));
  const std::size_t index_length = pack[0] | (pack[1] << 8) | (pack[2] << 16) | (std::size_t{pack[3]} << 24);
  if (index_length > pack.size() - 4) return std::unexpected(std::string("the asset pack index is truncated"));
  const std::string_view index_text(reinterpret_cast<const char*>(pack.data() + 4), index_length);
  const auto data = pack.subspan(4 + index_length);
  auto index = json::parse_strict(index_text);
  if (!index) return std::unexpected("the asset pack index is not valid JSON: " + index.error());
  AssetTable table;
  try {
    for (const auto& entry : index->at("files")) {
      const auto offset = entry.at("offset").get<std::size_t>();
      const auto length = entry.at("length").get<std::size_t>();
      if (offset > data.size() || length > data.size() - offset) {
        return std::unexpected(std::string("an asset lies outside the pack"));
      }
      table.files_.push_back(
          {entry.at("path").get<std::string>(), data.subspan(offset, length), entry.at("size").get<std::size_t>()});
    }
    table.script_hashes_ = index->at("scriptHashes").get<std::vector<std::string>>();
    for (const auto& [path, hashes] : index->at("pageHashes").items()) {
      table.page_hashes_[path] = hashes.get<std::vector<std::string>>();
    }
  } catch (const json::Json::exception& e) {
    return std::unexpected(std::string("the asset pack index is malformed: ") + e.what());
  }
  std::sort(table.files_.begin(), table.files_.end(),
            [](const AssetFile& a, const AssetFile& b) { return a.path < b.path; });
  return table;
}

const AssetFile* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const AssetFile& file, std::string_view p) { return file.path < p; });
  return it != files_.end() && it->path == path ? &*it : nullptr;
}

const AssetFile* AssetTable::resolve(std::string_view request_path) const {
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  if (const auto* f = find(path)) return f;
  if (const auto* f = find(path + ".html")) return f;
  const std::string folder = path.ends_with('/') ? path : path + "/";
  if (const auto* f = find(folder + "index.html")) return f;
  return find("/index.html");
}

std::expected<std::string, std::string> AssetTable::read(const AssetFile& file) const {
  std::string out(file.size, '\0');
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return std::unexpected("the embedded file " + file.path + " could not be decompressed");
  }
  return out;
}

std::vector<std::string> AssetTable::page_hashes(std::string_view html_path) const {
  auto it = page_hashes_.find(html_path);
  return it == page_hashes_.end() ? std::vector<std::string>{} : it->second;
}

std::string_view media_type(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  };
  for (const auto& t : kTypes) {
    if (path.ends_with(t.extension)) return t.type;
  }
  return "text/plain; charset=utf-8";
}

std::string content_security_policy(std::string_view base_policy, const AssetTable& table, std::string_view html_path) {
  std::string policy(base_policy);
  policy += "; script-src 'self'";
  for (const auto& hash : table.script_hashes()) policy += " " + hash;
  for (const auto& hash : table.page_hashes(html_path)) policy += " " + hash;
  return policy;
}

}  // namespace morvantix::platform
