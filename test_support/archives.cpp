#include "test_support/archives.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvantix::testing {

namespace {

// A new empty file in the system's temporary folder ($TMPDIR when set).
std::string temp_path() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvantix-archive-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("no temporary file in " + std::filesystem::temp_directory_path().string());
  ::close(fd);
  return pattern;
}

std::string read_and_remove(const std::string& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(path.c_str());
  return bytes;
}

}  // namespace

std::string zip_archive(const std::vector<ArchiveEntry>& entries) {
  const std::string path = temp_path();
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_TRUNCATE | ZIP_CREATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed");
  for (const auto& entry : entries) {
    if (entry.kind == ArchiveEntry::Kind::Folder) {
      zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    if (entry.kind == ArchiveEntry::Kind::HardLink) throw std::runtime_error("a ZIP archive has no hard links");
    zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    if (entry.stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    const zip_uint32_t mode = entry.kind == ArchiveEntry::Kind::Link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed");
  return read_and_remove(path);
}

std::string tar_gz_archive(const std::vector<ArchiveEntry>& entries) {
  const std::string path = temp_path();
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  if (archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("tar open failed");
  for (const auto& entry : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, entry.name.c_str());
    if (entry.kind == ArchiveEntry::Kind::Folder) {
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, 0755);
    } else if (entry.kind == ArchiveEntry::Kind::Link) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_perm(e, 0777);
      archive_entry_set_symlink(e, entry.data.c_str());
    } else if (entry.kind == ArchiveEntry::Kind::HardLink) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_hardlink(e, entry.data.c_str());
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(entry.data.size()));
    }
    archive_write_header(out, e);
    if (entry.kind == ArchiveEntry::Kind::File) archive_write_data(out, entry.data.data(), entry.data.size());
    archive_entry_free(e);
  }
  archive_write_close(out);
  archive_write_free(out);
  return read_and_remove(path);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace morvantix::testing
