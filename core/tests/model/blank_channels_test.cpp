#include "core/model/blank_channels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/model/preprocess.hpp"
#include "core/tests/model/built_in_model.hpp"

namespace morvantix::model {
namespace {

using testing::built_in;
using testing::vocabulary;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Enough events that most of them are read in blocks shared out over threads.
constexpr std::size_t kEvents = 100'000;

TEST(BlankChannels, OneValueOnEveryEvent) {
  const struct {
    const char* what;
    std::function<double(std::size_t)> value_of;  // the channel's value on event i
    std::optional<preprocess::OneValue> held;     // none: the events differ
  } cases[] = {
      {"0 on every event", [](std::size_t) { return 0.0; }, preprocess::OneValue{0.0, false}},
      {"another value", [](std::size_t) { return 500.0; }, preprocess::OneValue{500.0, false}},
      {"-0 and 0", [](std::size_t i) { return i % 2 ? -0.0 : 0.0; }, preprocess::OneValue{0.0, false}},
      {"no number", [](std::size_t) { return kNaN; }, preprocess::OneValue{std::nullopt, false}},
      {"NaN beside one value", [](std::size_t i) { return i % 7 ? 3.0 : kNaN; }, preprocess::OneValue{3.0, true}},
      {"NaN, then numbers that differ", [](std::size_t i) { return i < 2000 ? kNaN : static_cast<double>(i % 5); },
       std::nullopt},
      {"a stain", [](std::size_t i) { return static_cast<double>(i % 997) * 3.5 - 200; }, std::nullopt},
      {"different on the first event", [](std::size_t i) { return i == 0 ? 1.0 : 0.0; }, std::nullopt},
      {"different on the last event", [](std::size_t i) { return i + 1 == kEvents ? 1.0 : 0.0; }, std::nullopt},
      {"different on one event midway", [](std::size_t i) { return i == 61'234 ? -1.0 : 0.0; }, std::nullopt},
  };
  // Every case in one matrix, beside a channel that differs at once: each column is read alone.
  const std::size_t width = std::size(cases) + 1;
  fcs::EventMatrix events = *fcs::EventMatrix::zeros(kEvents, width);
  for (std::size_t i = 0; i < kEvents; ++i) {
    events.at(i, 0) = static_cast<double>(i);
    for (std::size_t c = 0; c < std::size(cases); ++c) events.at(i, c + 1) = cases[c].value_of(i);
  }
  std::vector<std::size_t> columns;
  for (std::size_t c = 0; c < std::size(cases); ++c) columns.push_back(c + 1);
  const auto held = preprocess::one_value_columns(events, columns);
  ASSERT_EQ(held.size(), std::size(cases));
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    const auto& want = cases[c].held;
    ASSERT_EQ(held[c].has_value(), want.has_value()) << cases[c].what;
    if (!want) continue;
    EXPECT_EQ(held[c]->value, want->value) << cases[c].what;
    EXPECT_EQ(held[c]->beside_not_numbers, want->beside_not_numbers) << cases[c].what;
    if (held[c]->value) EXPECT_FALSE(std::signbit(*held[c]->value)) << cases[c].what;
  }
  EXPECT_FALSE(preprocess::one_value_columns(events, std::vector<std::size_t>{0}).front().has_value());
}

// A panel of scatter, CD3, CD4 and CD8 and a time channel, of `events` events; `blank` channels hold
// 0 on every event, the others differ from event to event.
fcs::FcsFile panel_file(std::size_t events, const std::vector<std::size_t>& blank, double step = 1) {
  const char* names[] = {"FSC-A", "SSC-A", "FL1-A", "FL2-A", "FL3-A", "Time"};
  const char* stains[] = {nullptr, nullptr, "CD3 FITC", "CD4 PE", "CD8 APC", nullptr};
  fcs::FcsFile f;
  for (std::size_t j = 0; j < std::size(names); ++j) {
    fcs::FcsParameter p;
    p.name = names[j];
    if (stains[j] != nullptr) p.label = stains[j];
    p.index = j;
    f.text.parameters.push_back(p);
  }
  f.events = *fcs::EventMatrix::zeros(events, std::size(names));
  for (std::size_t e = 0; e < events; ++e) {
    for (std::size_t j = 0; j < std::size(names); ++j) {
      const bool zero = std::find(blank.begin(), blank.end(), j) != blank.end();
      f.events.at(e, j) = zero ? 0.0 : 100.0 * static_cast<double>(j + 1) + step * static_cast<double>(e % 50);
    }
  }
  f.text.total_events = static_cast<std::uint32_t>(events);
  return f;
}

// A channel that recorded nothing keeps its place but no identity: the model reads the panel as one
// without its marker. Where no channel the model reads differs from event to event (one event, or
// events all alike) no channel is told apart from the others, and none is set apart.
TEST(BlankChannels, ReadAsThePanelWithoutTheirMarker) {
  const struct {
    const char* what;
    fcs::FcsFile file;
    std::vector<std::string> blank_labels;
    std::vector<std::string> markers_read;
  } cases[] = {
      {"CD4 blank", panel_file(500, {3}), {"CD4 PE (FL2-A)"}, {"FSC-A", "SSC-A", "CD3", "CD8"}},
      {"a scatter channel and CD8 blank",
       panel_file(500, {1, 4}),
       {"SSC-A", "CD8 APC (FL3-A)"},
       {"FSC-A", "CD3", "CD4"}},
      {"nothing blank", panel_file(500, {}), {}, {"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}},
      {"one event", panel_file(1, {3}), {}, {"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}},
      {"every event alike", panel_file(500, {3}, 0), {}, {"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}},
      // Time differs from event to event, but the model does not read it.
      {"only time differs", panel_file(500, {0, 1, 2, 3, 4}), {}, {"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}},
  };
  for (const auto& c : cases) {
    const auto in = preprocess::prepare_panel(c.file, vocabulary(), built_in());
    ASSERT_TRUE(in) << c.what;
    EXPECT_EQ(in->markers_read, c.markers_read) << c.what;
    std::vector<std::string> labels;
    for (const auto& b : in->blank_channels) {
      labels.push_back(b.label);
      const auto& channel = in->channels[b.position];
      EXPECT_FALSE(channel.identity) << c.what;
      EXPECT_FALSE(channel.usable) << c.what;
      EXPECT_EQ(channel.resolution.canonical, b.marker) << c.what;
      EXPECT_EQ(b.held.value, 0.0) << c.what;
    }
    EXPECT_EQ(labels, c.blank_labels) << c.what;
    EXPECT_EQ(in->transformed.size(), c.file.events.rows() * c.file.text.parameters.size()) << c.what;
    EXPECT_TRUE(preprocess::unresolved_channel_labels(in->channels).empty()) << c.what;
  }
}

}  // namespace
}  // namespace morvantix::model
