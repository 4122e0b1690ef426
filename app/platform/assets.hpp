#pragma once
// The page's files, stored brotli-compressed in one table inside the program, with the hash
// sources that let the content security policy admit exactly these scripts.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvantix::platform {

struct AssetFile {
  std::string path;                          // begins with "/"
  std::span<const std::uint8_t> compressed;  // one raw brotli stream
  std::size_t size = 0;                      // decompressed size
};

class AssetTable {
 public:
  // Reads a pack: a 32-bit little-endian index length, the JSON index, then the file data.
  static std::expected<AssetTable, std::string> from_pack(std::span<const std::uint8_t> pack);

  const AssetFile* find(std::string_view path) const;
  // The file served for a request path: the path, "{path}.html", "{path}/index.html", else "/index.html".
  const AssetFile* resolve(std::string_view request_path) const;
  std::expected<std::string, std::string> read(const AssetFile& file) const;

  const std::vector<AssetFile>& files() const { return files_; }
  // "'sha256-...'" of every script file, in ascending path order.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // The hashes of the inline scripts of one HTML file.
  std::vector<std::string> page_hashes(std::string_view html_path) const;

 private:
  std::vector<AssetFile> files_;  // sorted by path
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// The media type by extension ("text/javascript" for scripts, "text/html; charset=utf-8", ...).
std::string_view media_type(std::string_view path);

// `base_policy` followed by the script sources for the HTML file `html_path`.
std::string content_security_policy(std::string_view base_policy, const AssetTable& table, std::string_view html_path);

}  // namespace morvantix::platform
