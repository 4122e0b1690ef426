// Channel resolution over every channel of the shared real FCS files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/fcs/data.hpp"
#include "core/marker_vocab/resolve.hpp"
#include "core/tests/marker_vocab/built_in.hpp"

namespace morvantix::marker_vocab {
namespace {

using testing::built_in;
using ::testing::StartsWith;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The first test walks this folder, so an added .fcs file is covered without a code change.
const std::filesystem::path kFcsFolder = std::filesystem::path(MORVANTIX_SHARED_DATA) / "fcs";

// Returns one resolution per parameter in file order, so an index into the result is the 0-based
// channel number. A read error is recorded as a test failure and gives an empty vector, which
// callers must check before indexing.
std::vector<ChannelResolution> resolve_file(const std::string& file_name) {
  const auto file = fcs::read_file(kFcsFolder / file_name);
  if (!file) {
    ADD_FAILURE() << file_name << ": " << file.error().display();
    return {};
  }
  std::vector<ChannelResolution> out;
  for (const fcs::FcsParameter& parameter : file->text.parameters)
    out.push_back(resolve_channel(built_in(), parameter));
  return out;
}

TEST(RealFiles, EveryChannelResolvesWithoutFailing) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kFcsFolder)) {
    const std::string file_name = entry.path().filename().string();
    // The extension comparison is case-sensitive, and corrupted.fcs is left out because a failed
    // read would fail the test.
    if (entry.path().extension() != ".fcs" || file_name == "corrupted.fcs") continue;
    ++files;
    // Capturing starts before the file is read, so anything the reader prints to standard error is
    // checked as well.
    CaptureStderr();
    const std::vector<ChannelResolution> channels = resolve_file(file_name);
    std::istringstream diagnostics(GetCapturedStderr());
    EXPECT_FALSE(channels.empty()) << file_name;
    for (const ChannelResolution& r : channels) {
      // A result counts as resolved exactly when it has both an identity and a method; one without
      // the other breaks the invariant.
      EXPECT_EQ(r.resolved(), r.canonical.has_value() && !r.method.empty()) << file_name << ": " << r.raw;
      EXPECT_TRUE(r.source == "PnS" || r.source == "PnN") << file_name << ": " << r.raw;
    }
    // With nothing captured the loop body never runs, so a file without approximate matches
    // passes.
    for (std::string line; std::getline(diagnostics, line);)
      EXPECT_THAT(line, StartsWith("[morvantix-core] fuzzy-matched ")) << file_name;
  }
  // Without this floor, a folder holding no usable files would pass with nothing tested.
  EXPECT_GE(files, 10u);
}

TEST(RealFiles, WellKnownChannelsGetTheirCanonicalMarkers) {
  // 100715.fcs labels its channels with markers; the scatter labels are blank.
  std::vector<std::string> canonical;
  // An unresolved channel becomes '?', which keeps the later positions aligned and shows up in the
  // failure message.
  for (const ChannelResolution& r : resolve_file("100715.fcs")) canonical.push_back(r.canonical.value_or("?"));
  EXPECT_THAT(canonical, ::testing::ElementsAre("FSC-A", "FSC-H", "SSC-A", "KI67", "CD3", "CD28", "CD45RO", "CD8",
                                                "CD4", "CD57", "DUMP", "CCR5", "CD19", "CD27", "CCR7", "CD127"));

  struct Expected {
    std::string file;
    std::size_t channel;  // 0-based
    ChannelClass channel_class;
    std::string canonical;
    std::string method;
    std::string source;
  };
  const Expected cases[] = {
      {"100715.fcs", 0, ChannelClass::Scatter, "FSC-A", "exact", "PnN"},
      {"100715.fcs", 3, ChannelClass::Marker, "KI67", "exact", "PnS"},
      {"100715.fcs", 10, ChannelClass::Dump, "DUMP", "dump", "PnS"},  // 'VIVID / CD14'
      {"test_comp_example.fcs", 6, ChannelClass::Marker, "CD20", "exact", "PnS"},
      {"test_comp_example.fcs", 17, ChannelClass::Technical, "TIME", "exact", "PnS"},
      {"facscalibur_hts.fcs", 7, ChannelClass::Technical, "TIME", "config-stripped", "PnS"},  // 'Time (10.24 sec.)'
      {"miltenyi_fcs31.fcs", 0, ChannelClass::Technical, "HDR-T", "exact", "PnS"},
      {"fortessa_fcs30.fcs", 5, ChannelClass::Scatter, "SSC-W", "exact", "PnN"},
      {"variable_int_example.fcs", 1, ChannelClass::Scatter, "FSC-A", "exact", "PnS"},  // 'FSC LogA'
      // '488/552nm PI (615/30) LogH' under a placeholder label
      {"variable_int_example.fcs", 16, ChannelClass::Viability, "VIABILITY", "config-stripped", "PnN"},
  };
  std::map<std::string, std::vector<ChannelResolution>> files;
  for (const Expected& c : cases) {
    // Several rows share a file, so its channels are resolved once and kept for the later rows.
    if (!files.contains(c.file)) files[c.file] = resolve_file(c.file);
    const auto& channels = files[c.file];
    // Must be an ASSERT: an unreadable or shorter file would otherwise be indexed past its end.
    ASSERT_LT(c.channel, channels.size()) << c.file;
    const ChannelResolution& r = channels[c.channel];
    EXPECT_EQ(r.channel_class, c.channel_class) << c.file << " channel " << c.channel;
    // An empty optional never equals a string, so an unresolved channel fails here too.
    EXPECT_EQ(r.canonical, c.canonical) << c.file << " channel " << c.channel;
    EXPECT_EQ(r.method, c.method) << c.file << " channel " << c.channel;
    EXPECT_EQ(r.source, c.source) << c.file << " channel " << c.channel;
  }
  // Index 10 is known to exist because the loop above asserted it for this file. The members are
  // sorted, so CD14 comes first although the label starts with VIVID.
  EXPECT_EQ(files["100715.fcs"][10].dump_members, (std::vector<std::string>{"CD14", "VIABILITY"}));
}

}  // namespace
}  // namespace morvantix::marker_vocab
