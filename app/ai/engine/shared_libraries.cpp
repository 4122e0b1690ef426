/*
 * Finds the shared libraries an engine folder needs but neither it nor the system can supply, by
 * reading ELF files as data without loading or running them. The check collects the needed names
 * of the server and of the libraries beside it, then tries the folder, each file's own search
 * paths and finally a system lookup. That lookup is built from LD_LIBRARY_PATH, the loader's cache
 * and the standard folders, unless a replacement has been set in a mutex-guarded slot. What stays
 * missing is split by whether a Debian package is known for it, which decides the advice in the
 * message.
 */
#include "app/ai/engine/shared_libraries.hpp"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/ai/engine/llama_server.hpp"

namespace morvantix::ai::llama_server {

namespace {

// Bounds on what is read of one file: the headers and the dynamic section are small in every
// real program; anything larger is not read as one.
constexpr std::size_t kMaxProgramHeaders = 4096;
constexpr std::size_t kMaxDynamicBytes = std::size_t{1} << 20;
// Sizes stated by a file are compared with these limits before a buffer is allocated, so a damaged
// header cannot demand a huge one.
constexpr std::size_t kMaxStringBytes = std::size_t{8} << 20;
constexpr std::size_t kMaxCacheBytes = std::size_t{64} << 20;

// Tried in this order. Folders for another processor can stay in the list, because a candidate
// must also match the class and machine asked for.
constexpr std::string_view kStandardLibraryDirs[] = {"/lib/x86_64-linux-gnu",
                                                     "/usr/lib/x86_64-linux-gnu",
                                                     "/lib/aarch64-linux-gnu",
                                                     "/usr/lib/aarch64-linux-gnu",
                                                     "/lib64",
                                                     "/usr/lib64",
                                                     "/lib",
                                                     "/usr/lib"};

// Closes its descriptor at the end of the scope; -1 stands for none. A copy would close the same
// descriptor a second time, so keep it in one place.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Fills the whole buffer or fails: short reads continue where they stopped, an interrupted one is
// repeated, and the end of the file before `size` bytes is a failure.
bool read_at(int fd, std::uint64_t offset, void* into, std::size_t size) {
  auto* out = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool native_little_endian() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// One body serves 32-bit and 64-bit files, whose structures differ in layout. None means the file
// is malformed or not a program or library; facts with an empty `needed` mean it is readable and
// asks for nothing.
template <class Ehdr, class Phdr, class Dyn>
std::optional<ElfFacts> read_elf_of_class(int fd, unsigned char elf_class) {
  Ehdr header{};
  if (!read_at(fd, 0, &header, sizeof header)) return std::nullopt;
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) return std::nullopt;
  ElfFacts facts;
  facts.elf_class = elf_class;
  facts.machine = header.e_machine;
  facts.shared_object = header.e_type == ET_DYN;
  if (header.e_phnum == 0) return facts;
  // The table is read straight into an array of Phdr, so an entry size other than ours would shift
  // every entry after the first.
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum > kMaxProgramHeaders) return std::nullopt;
  std::vector<Phdr> segments(header.e_phnum);
  if (!read_at(fd, header.e_phoff, segments.data(), segments.size() * sizeof(Phdr))) return std::nullopt;
  const auto dynamic = std::find_if(segments.begin(), segments.end(),
                                    [](const Phdr& p) { return p.p_type == PT_DYNAMIC; });
  if (dynamic == segments.end()) return facts;  // a static program needs nothing
  if (dynamic->p_filesz > kMaxDynamicBytes) return std::nullopt;
  // A remainder smaller than one entry is dropped: 40 bytes at 16 per 64-bit entry give 2.
  std::vector<Dyn> entries(dynamic->p_filesz / sizeof(Dyn));
  if (!entries.empty() && !read_at(fd, dynamic->p_offset, entries.data(), entries.size() * sizeof(Dyn))) {
    return std::nullopt;
  }
  std::uint64_t strtab = 0, strsz = 0;
  std::vector<std::uint64_t> needed, runpath, rpath;
  for (const Dyn& entry : entries) {
    // DT_NULL ends the table; what follows it is padding. The entries before it may come in any
    // order, so the string offsets are only gathered here and turned into text once the string
    // table is known.
    if (entry.d_tag == DT_NULL) break;
    switch (entry.d_tag) {
      case DT_NEEDED: needed.push_back(entry.d_un.d_val); break;
      case DT_RUNPATH: runpath.push_back(entry.d_un.d_val); break;
      case DT_RPATH: rpath.push_back(entry.d_un.d_val); break;
      case DT_STRTAB: strtab = entry.d_un.d_ptr; break;
      case DT_STRSZ: strsz = entry.d_un.d_val; break;
      default: break;
    }
  }
  // Without names to resolve, the string table does not matter, so a missing one is no failure
  // here.
  if (needed.empty() && runpath.empty() && rpath.empty()) return facts;
  if (strsz == 0 || strsz > kMaxStringBytes) return std::nullopt;
  // The string table is named by its address once loaded: the loadable segment holding it gives
  // its place in the file.
  std::optional<std::uint64_t> strings_at;
  for (const Phdr& p : segments) {
    // Compared with the size in the file, not in memory, since bytes beyond it have no place in
    // the file. A segment at address 0x1000 and file offset 0x400 puts a table at 0x1200 at offset
    // 0x600.
    if (p.p_type == PT_LOAD && strtab >= p.p_vaddr && strtab - p.p_vaddr < p.p_filesz) {
      strings_at = strtab - p.p_vaddr + p.p_offset;
      break;
    }
  }
  if (!strings_at) return std::nullopt;
  std::string strings(strsz, '\0');
  if (!read_at(fd, *strings_at, strings.data(), strings.size())) return std::nullopt;
  // An offset outside the table, or text without its closing NUL, gives none, and the callers
  // below then reject the whole file.
  const auto text_at = [&](std::uint64_t offset) -> std::optional<std::string> {
    if (offset >= strings.size()) return std::nullopt;
    const auto end = strings.find('\0', offset);
    if (end == std::string::npos) return std::nullopt;
    return strings.substr(offset, end - offset);
  };
  for (auto offset : needed) {
    auto name = text_at(offset);
    if (!name) return std::nullopt;
    facts.needed.push_back(std::move(*name));
  }
  // A RUNPATH makes the loader ignore the file's RPATH, so the two lists are never merged.
  for (auto offset : runpath.empty() ? rpath : runpath) {
    auto list = text_at(offset);
    if (!list) return std::nullopt;
    std::string_view rest(*list);
    while (true) {
      const auto colon = rest.find(':');
      // Empty parts are dropped: "/a::/b" gives "/a" and "/b". Without a colon, `substr` takes all
      // that is left.
      if (const auto part = rest.substr(0, colon); !part.empty()) facts.search_paths.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return facts;
}

// The names the loader's cache knows, each with its files in the cache's order.
using CacheIndex = std::map<std::string, std::vector<fs::path>, std::less<>>;

// Any problem with the cache gives an empty index rather than an error, so the lookup goes on with
// its folders alone.
CacheIndex read_loader_cache(const fs::path& file) {
  CacheIndex index;
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return index;
  const off_t size = ::lseek(in.fd, 0, SEEK_END);
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxCacheBytes) return index;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!read_at(in.fd, 0, bytes.data(), bytes.size())) return index;
  constexpr std::string_view kNew = "glibc-ld.so.cache1.1";
  constexpr std::string_view kOld = "ld.so-1.7.0";
  std::size_t start = 0;
  if (std::string_view(bytes).starts_with(kOld)) {
    // The old format comes first in a combined cache: its header, then 12 bytes per entry.
    if (bytes.size() < 16) return index;
    std::uint32_t old_count = 0;
    std::memcpy(&old_count, bytes.data() + 12, sizeof old_count);
    // With 3 old entries this is 16 + 36 = 52, and the next line rounds it up to 56, since the new
    // part begins at a multiple of 8.
    start = 16 + std::size_t{old_count} * 12;
    start = (start + 7) & ~std::size_t{7};
  }
  constexpr std::size_t kHeader = 48, kEntry = 24;
  // A cache in the old format alone ends here with an empty index.
  if (start + kHeader > bytes.size() || std::string_view(bytes).substr(start, kNew.size()) != kNew) return index;
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + start + 20, sizeof count);
  // Checked once for the whole table, so the loop below can copy from each entry without its own
  // bounds check: 1000 entries need 48 + 24000 bytes from `start`.
  if (start + kHeader + std::size_t{count} * kEntry > bytes.size()) return index;
  const auto string_at = [&](std::uint32_t offset) -> std::optional<std::string_view> {
    // String offsets count from the start of the new part, not of the file, which matters in a
    // combined cache.
    const std::size_t at = start + offset;
    if (at >= bytes.size()) return std::nullopt;
    const auto end = bytes.find('\0', at);
    if (end == std::string::npos) return std::nullopt;
    return std::string_view(bytes).substr(at, end - at);
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* entry = bytes.data() + start + kHeader + std::size_t{i} * kEntry;
    std::uint32_t key = 0, value = 0;
    std::memcpy(&key, entry + 4, sizeof key);
    // `key` is the offset of the library's name and `value` that of its path. A name listed
    // several times, say for two architectures, keeps all its paths.
    std::memcpy(&value, entry + 8, sizeof value);
    const auto name = string_at(key);
    const auto path = string_at(value);
    if (name && path && !name->empty() && path->starts_with('/')) index[std::string(*name)].emplace_back(*path);
  }
  return index;
}

// Whether `candidate` is a library a file of this class and machine can load.
bool loadable(const fs::path& candidate, unsigned char elf_class, std::uint16_t machine) {
  // A missing or unreadable file gives no facts, so this is also the test for existence.
  const auto facts = read_elf(candidate);
  return facts && facts->elf_class == elf_class && facts->machine == machine;
}

struct LookupSlot {
  std::mutex mutex;
  std::optional<SystemLibraryLookup> replacement;
};
// The slot is allocated once and never destroyed, so it stays usable while other static objects
// are torn down at exit.
LookupSlot& lookup_slot() {
  static LookupSlot* slot = new LookupSlot();
  return *slot;
}

// Hands out a copy, so searches run without the lock. With no replacement set, each call builds a
// new lookup and so sees the cache and LD_LIBRARY_PATH as they are now.
SystemLibraryLookup current_lookup() {
  auto& slot = lookup_slot();
  std::lock_guard lock(slot.mutex);
  return slot.replacement ? *slot.replacement : system_library_lookup();
}

// The folders of a RUNPATH or RPATH entry for a file of `folder`: $ORIGIN is that folder; an
// entry with any other token is not followed.
std::optional<fs::path> search_folder(std::string_view entry, const fs::path& folder) {
  // For a file in "/opt/e", "$ORIGIN/../lib" becomes "/opt/e/../lib". An entry that is still
  // relative afterwards gives none, as it would depend on the current folder.
  std::string path(entry);
  for (std::string_view token : {"${ORIGIN}", "$ORIGIN"}) {
    for (auto at = path.find(token); at != std::string::npos; at = path.find(token)) {
      path.replace(at, token.size(), folder.string());
    }
  }
  if (path.find('$') != std::string::npos || !path.starts_with('/')) return std::nullopt;
  return fs::path(path);
}

struct KnownPackage {
  std::string_view soname;
  std::string_view package;
};
// Names match exactly, version included. A row here also moves a missing library from the "engine
// is incomplete" message to the "install this package" one.
constexpr KnownPackage kPackages[] = {
    {"libgomp.so.1", "libgomp1"},  {"libomp.so.5", "libomp5"},       {"libssl.so.3", "libssl3"},
    {"libcrypto.so.3", "libssl3"}, {"libstdc++.so.6", "libstdc++6"}, {"libgcc_s.so.1", "libgcc-s1"},
    {"libc.so.6", "libc6"},        {"libm.so.6", "libc6"},           {"libpthread.so.0", "libc6"},
    {"libdl.so.2", "libc6"},       {"librt.so.1", "libc6"},          {"libvulkan.so.1", "libvulkan1"},
    {"libcurl.so.4", "libcurl4"},  {"libz.so.1", "zlib1g"},          {"libOpenCL.so.1", "ocl-icd-libopencl1"},
    {"libcuda.so.1", "libcuda1"},
};

std::string names_with_needers(const std::vector<MissingLibrary>& missing) {
  std::string text;
  for (const auto& m : missing) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} (needed by {})", m.name, m.needed_by);
  }
  return text;
}

}  // namespace

std::optional<ElfFacts> read_elf(const fs::path& file) {
  Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::nullopt;
  unsigned char ident[EI_NIDENT] = {};
  if (!read_at(in.fd, 0, ident, sizeof ident)) return std::nullopt;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  // Fields are used as they lie in the file, without swapping bytes, so the other byte order is
  // refused.
  if (ident[EI_DATA] != (native_little_endian() ? ELFDATA2LSB : ELFDATA2MSB)) return std::nullopt;
  if (ident[EI_CLASS] == ELFCLASS64) return read_elf_of_class<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(in.fd, ELFCLASS64);
  if (ident[EI_CLASS] == ELFCLASS32) return read_elf_of_class<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(in.fd, ELFCLASS32);
  return std::nullopt;
}

bool runs_here(const ElfFacts& facts) {
  // The running program's own file sets the standard and is read once; if it could not be read, no
  // file passes.
  static const std::optional<ElfFacts> own = read_elf("/proc/self/exe");
  return own && facts.elf_class == own->elf_class && facts.machine == own->machine;
}

SystemLibraryLookup system_library_lookup() {
  // Shared because copying the returned function would otherwise copy the whole index.
  auto cache = std::make_shared<CacheIndex>(read_loader_cache("/etc/ld.so.cache"));
  std::vector<fs::path> dirs;
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest(path);
    while (true) {
      const auto colon = rest.find(':');
      // Empty and relative entries are skipped.
      if (const auto entry = rest.substr(0, colon); entry.starts_with('/')) dirs.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return [cache, dirs](std::string_view soname, unsigned char elf_class,
                       std::uint16_t machine) -> std::optional<fs::path> {
    for (const auto& dir : dirs) {
      if (loadable(dir / soname, elf_class, machine)) return dir / soname;
    }
    // Being listed is not enough: a cached file may be gone or built for another architecture, so
    // each path is checked in turn.
    if (const auto found = cache->find(soname); found != cache->end()) {
      for (const auto& path : found->second) {
        if (loadable(path, elf_class, machine)) return path;
      }
    }
    for (std::string_view dir : kStandardLibraryDirs) {
      const fs::path path = fs::path(dir) / soname;
      if (loadable(path, elf_class, machine)) return path;
    }
    return std::nullopt;
  };
}

// Affects checks that fetch their lookup afterwards; one already running keeps its copy. None
// brings back the system lookup.
void replace_system_library_lookup(std::optional<SystemLibraryLookup> lookup) {
  auto& slot = lookup_slot();
  std::lock_guard lock(slot.mutex);
  slot.replacement = std::move(lookup);
}

// The view points into a constant table, so it stays valid for the program's whole run.
std::optional<std::string_view> debian_package_for(std::string_view soname) {
  for (const auto& known : kPackages) {
    if (known.soname == soname) return known.package;
  }
  return std::nullopt;
}

// Each plain name is settled once for all files, and `needed_by` is the first file that asked for
// it. An empty result means nothing is missing; the failure is kept for a server that cannot be
// read or does not fit this machine.
std::expected<std::vector<MissingLibrary>, std::string> missing_libraries(const fs::path& folder,
                                                                          std::string_view server_name,
                                                                          const SystemLibraryLookup& lookup) {
  const fs::path server = folder / server_name;
  const auto server_facts = read_elf(server);
  if (!server_facts || !runs_here(*server_facts)) {
    return std::unexpected(fmt::format("{} is not a program for this machine's processor and system", server_name));
  }
  // The server first, then every ELF library beside it (the backends it loads as it starts
  // included), each file once.
  std::vector<std::pair<std::string, ElfFacts>> files{{std::string(server_name), *server_facts}};
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Symlinks are left out, so a library reached as libx.so and libx.so.1 is examined once, under
    // its real file's name.
    if (name != server_name && it->symlink_status(ec).type() == fs::file_type::regular) names.push_back(name);
  }
  // Directory order is not fixed; sorting keeps the report the same from run to run.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto facts = read_elf(folder / name);
    // Other files in the folder, such as texts, further programs of a fixed address or libraries
    // for another processor, add no needs.
    if (facts && facts->shared_object && facts->elf_class == server_facts->elf_class &&
        facts->machine == server_facts->machine) {
      files.emplace_back(name, std::move(*facts));
    }
  }
  std::vector<MissingLibrary> missing;
  std::set<std::string, std::less<>> found, reported;
  for (const auto& [file, facts] : files) {
    for (const auto& needed : facts.needed) {
      // A library found through one file's search path also counts for later files, as the loader
      // reuses one already loaded under that name.
      if (found.contains(needed) || reported.contains(needed)) continue;
      bool here = false;
      // A needed name with a slash is a path, which the loader opens directly without searching
      // any folder.
      if (needed.find('/') != std::string::npos) {
        here = loadable(fs::path(needed).is_absolute() ? fs::path(needed) : folder / needed, facts.elf_class,
                        facts.machine);
      } else {
        // The engine's folder comes first on the loader's path when the engine starts.
        here = loadable(folder / needed, facts.elf_class, facts.machine);
        // These paths belong to the file being examined, and the system lookup below is asked only
        // when they give nothing.
        for (std::size_t i = 0; !here && i < facts.search_paths.size(); ++i) {
          if (const auto dir = search_folder(facts.search_paths[i], folder)) {
            here = loadable(*dir / needed, facts.elf_class, facts.machine);
          }
        }
        if (!here) here = lookup(needed, facts.elf_class, facts.machine).has_value();
      }
      if (here && needed.find('/') == std::string::npos) {
        found.insert(needed);
      } else if (!here) {
        reported.insert(needed);
        missing.push_back({needed, file});
      }
    }
  }
  return missing;
}

std::expected<void, std::string> check_engine_libraries(const fs::path& folder) {
  auto missing = missing_libraries(folder, kEngineBinary, current_lookup());
  if (!missing) {
    return std::unexpected(fmt::format(
        "The downloaded engine cannot run here: {}. Choose another build in the Local AI settings, or use Ollama. {}",
        missing.error(), kUnchanged));
  }
  if (missing->empty()) return {};
  std::vector<MissingLibrary> system, own;
  // No known package means the engine's own archive should have held the library, so the two
  // groups get different advice.
  for (auto& m : *missing) (debian_package_for(m.name) ? system : own).push_back(std::move(m));
  std::string text;
  if (!own.empty()) {
    text = fmt::format(
        "The downloaded engine is incomplete: {} {} found neither in its archive nor on this system, so llama-server "
        "could not start. Try again; if it keeps failing, choose another build in the Local AI settings.",
        names_with_needers(own), own.size() == 1 ? "is" : "are");
  }
  if (!system.empty()) {
    std::string listed;
    std::vector<std::string_view> packages;
    for (const auto& m : system) {
      // Has a value for each entry, since only names with a known package were put in `system`.
      const std::string_view package = *debian_package_for(m.name);
      if (!listed.empty()) listed += ", ";
      listed += fmt::format("{} (Debian package {}, needed by {})", m.name, package, m.needed_by);
      // Two libraries can share a package: libssl.so.3 and libcrypto.so.3 both come from libssl3,
      // which is then named once in the install command.
      if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
    }
    const std::string sentence = fmt::format(
        "The llama.cpp engine needs system {} that this machine lacks: {}. Install {} (sudo apt install {}), then "
        "install the engine again.",
        system.size() == 1 ? "library" : "libraries", listed, packages.size() == 1 ? "it" : "them",
        fmt::join(packages, " "));
    // When both groups have entries, the incomplete-engine sentence comes first and this one
    // follows it.
    text = text.empty() ? sentence : fmt::format("{} {}", text, sentence);
  }
  return std::unexpected(fmt::format("{} {}", text, kUnchanged));
}

}  // namespace morvantix::ai::llama_server
