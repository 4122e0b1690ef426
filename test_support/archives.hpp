#pragma once
// Archives made by the tests, as the bytes a download server sends: ZIP (libzip) and gzip-
// compressed tar (libarchive), with files, folders and links (a hard link names the earlier entry
// it is a second name of, from the archive's top: tar only); and the SHA-256 of some bytes.

#include <string>
#include <string_view>
#include <vector>

namespace morvantix::testing {

struct ArchiveEntry {
  enum class Kind { File, Folder, Link, HardLink };
  std::string name;
  std::string data;  // a file's bytes, or a link's target
  Kind kind = Kind::File;
  bool stored = false;  // ZIP: without compression (so that a test can damage the bytes)
};

std::string zip_archive(const std::vector<ArchiveEntry>& entries);
std::string tar_gz_archive(const std::vector<ArchiveEntry>& entries);
std::string sha256_hex(std::string_view bytes);

}  // namespace morvantix::testing
