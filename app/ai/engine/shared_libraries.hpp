#pragma once
// Whether the engine's programs find the shared libraries they need, told from the files alone:
// each program's and library's dynamic section (its NEEDED names and its RUNPATH or RPATH) is read
// from the ELF headers, and every name is looked for as the dynamic loader would look for it when
// the engine starts (in the engine's own folder, which the start puts first on LD_LIBRARY_PATH; in
// the file's RUNPATH or RPATH, with $ORIGIN; then on the system: LD_LIBRARY_PATH, the loader's
// cache /etc/ld.so.cache and the standard folders). Nothing downloaded is ever run to find out.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvantix::ai::llama_server {

namespace fs = std::filesystem;

// What the dynamic loader reads of one ELF file.
struct ElfFacts {
  unsigned char elf_class = 0;  // ELFCLASS32 or ELFCLASS64
  std::uint16_t machine = 0;    // e_machine
  bool shared_object = false;   // ET_DYN (a library, or a position-independent program)
  std::vector<std::string> needed;
  std::vector<std::string> search_paths;  // RUNPATH when the file has one, else RPATH, split at ':'
};
// The file's facts; none when it is not an ELF file of this machine's byte order that can be read.
std::optional<ElfFacts> read_elf(const fs::path& file);
// The class and machine of the programs this one can start (its own).
bool runs_here(const ElfFacts& facts);

// Finds a library on the system for a file of the given class and machine: its path, or none.
using SystemLibraryLookup =
    std::function<std::optional<fs::path>(std::string_view soname, unsigned char elf_class, std::uint16_t machine)>;
// The loader's own places: LD_LIBRARY_PATH, /etc/ld.so.cache, then the standard folders; a file
// found there counts only when it is an ELF file of the same class and machine.
SystemLibraryLookup system_library_lookup();
// Tests stand in for the system; none brings the real lookup back.
void replace_system_library_lookup(std::optional<SystemLibraryLookup> lookup);

// The Debian package that brings a system library the release builds need (libgomp.so.1:
// "libgomp1"), when it is one this program knows.
std::optional<std::string_view> debian_package_for(std::string_view soname);

struct MissingLibrary {
  std::string name;       // the NEEDED name
  std::string needed_by;  // the file of the engine's folder that needs it
};
// The libraries that the server and every ELF library of its folder need and that are found
// nowhere, in the order met (each name once); the failure says that the server is not a program
// of this machine.
std::expected<std::vector<MissingLibrary>, std::string> missing_libraries(const fs::path& folder,
                                                                          std::string_view server_name,
                                                                          const SystemLibraryLookup& lookup);

// The whole check for a staged download before it is swapped in, worded for the user; the message
// ends in "The installed engine was left unchanged."
std::expected<void, std::string> check_engine_libraries(const fs::path& folder);

}  // namespace morvantix::ai::llama_server
