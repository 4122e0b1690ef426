/*
 * Loads event columns through load_event_columns and compares them with values that can be worked
 * out by hand, since each cell of the fixture file encodes its own event and parameter. Gates,
 * spillover matrices, derived columns and label sets are then added one at a time, and refusals
 * are compared as full message texts. The dataset cache and the label store are shared state
 * outside the fixture: a test first puts an altered file or a label set there, and the load then
 * finds it by path or by id. The closing tests call the column and subsample helpers directly,
 * without a file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The index is a zero-based column: range(0, 250, 650) on the fixture file keeps the events whose
// P1 is 300, 400, 500 or 600.
gating::GateSpec range(std::size_t index, double min, double max) { return gating::RangeSpec{index, min, max}; }
// The bounds are wider than any value in the fixture file, so only the two columns it names matter
// to the tests.
gating::GateSpec rectangle(std::size_t x, std::size_t y) { return gating::RectangleSpec{x, y, -1e9, 1e9, -1e9, 1e9}; }

// Puts into the dataset cache, under `path`, its file with derived columns appended (as the
// embedding does).
void append_derived_columns(const std::string& path, const std::vector<std::string>& names) {
  // This handle keeps the first file alive while its events are copied below. The cached object
  // itself is left unchanged, as the work is done on a copy.
  const SharedFile original = *dataset_cache::get_or_open(path);
  auto file = std::make_shared<fcs::FcsFile>(*original);
  const std::size_t measured = file->events.columns();
  for (const std::string& name : names) {
    fcs::FcsParameter p;
    p.name = name;
    // Read before the push_back, so it equals the position the parameter is about to take: 12, 13
    // and 14 for three names on the twelve-parameter file.
    p.index = file->text.parameters.size();
    p.derived = true;
    file->text.parameters.push_back(p);
  }
  // The derived columns keep their zeros; only the measured part is filled in below.
  auto events = *fcs::EventMatrix::zeros(original->events.rows(), measured + names.size());
  for (std::size_t r = 0; r < events.rows(); ++r) {
    for (std::size_t c = 0; c < measured; ++c) events.at(r, c) = original->events.at(r, c);
  }
  // From here on the matrix again has as many columns as the header has parameters, which must
  // hold before the file goes into the cache.
  file->events = std::move(events);
  // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
  ASSERT_TRUE(dataset_cache::insert(path, std::move(file)));
}

// Ten events of twelve parameters, where event e holds e * 100 + p in column p. A value therefore
// tells where it came from: 503 is event 5, column 3, which is named P4.
class EventColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("P" + std::to_string(i));
    std::vector<double> events;
    for (int e = 0; e < 10; ++e) {
      for (int p = 0; p < 12; ++p) events.push_back(e * 100 + p);
    }
    path = testing::write_fcs(dir, "twelve.fcs", names, events);
  }
  morvantix::testing::TempDir dir;
  std::string path;
};

TEST_F(EventColumnsTest, LoadsRequestedColumnsInRequestOrder) {
  // Column 3 is asked for twice, so the result must keep duplicates as well as the order of the
  // request.
  const std::size_t indices[] = {3, 0, 3};
  auto columns = load_event_columns(path, indices, std::nullopt, std::nullopt);
  ASSERT_TRUE(columns);
  EXPECT_THAT(columns->names, ElementsAre("P4", "P1", "P4"));
  EXPECT_EQ(columns->columns[0], columns->columns[2]);
  EXPECT_EQ(columns->columns[1][9], 900);
  // This counts the events of the file, not those that passed a gate: it is still 10 below when
  // the gate keeps none.
  EXPECT_EQ(columns->total_events, 10u);

  auto gated = load_event_columns(path, indices, range(0, 250, 650), std::nullopt);
  ASSERT_TRUE(gated);
  EXPECT_THAT(gated->columns[1], ElementsAre(300, 400, 500, 600));
  // A gate that matches nothing is a success with empty columns, not an error.
  auto none = load_event_columns(path, indices, range(0, 5000, 6000), std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->columns[0].empty());
  EXPECT_EQ(none->total_events, 10u);
}

TEST_F(EventColumnsTest, RefusalsInTheOrderOfTheChecks) {
  // 12 is the first index past the end; the valid 0 before it does not hide it.
  const std::size_t out_of_range[] = {0, 12};
  EXPECT_EQ(load_event_columns(path, out_of_range, std::nullopt, std::nullopt).error(),
            "Parameter index 12 out of range (this file has 12 parameters, 0-11)");
  const std::size_t one[] = {0};
  EXPECT_EQ(load_event_columns(path, one, std::nullopt, SpilloverInput{{"P1", "P2"}, {1, 0, 0}}).error(),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  // Every check runs even without a column.
  EXPECT_EQ(load_event_columns(path, {}, std::nullopt, SpilloverInput{{"P1", "P2"}, {1, 0, 0}}).error(),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  // No column is requested here, so the index in the message can only come from the gate.
  EXPECT_EQ(load_event_columns(path, {}, range(40, 0, 1), std::nullopt).error(), "Parameter index 40 out of range");
  EXPECT_EQ(
      load_event_columns(path, one, gating::GateSpec(gating::BooleanSpec{gating::BooleanOp::And, {}}), std::nullopt)
          .error(),
      "Boolean gate has no operands");
  // Four values fit two channels, so the size check passes and the unknown channel name is what
  // remains to be refused.
  EXPECT_EQ(load_event_columns(path, one, std::nullopt, SpilloverInput{{"P1", "X"}, {1, 0, 0, 1}}).error(),
            "Channel 'X' not found in FCS file");
}

TEST_F(EventColumnsTest, CompensatesWhenASpilloverMatrixIsGiven) {
  const std::size_t indices[] = {0, 1};
  // The first row says that P1 shows up in full in P2, the second that P2 does not show up in P1.
  // The inverse is {1, -1, 0, 1}.
  auto compensated = load_event_columns(path, indices, range(1, 0, 0.5), SpilloverInput{{"P1", "P2"}, {1, 1, 0, 1}});
  ASSERT_TRUE(compensated);
  // P2 becomes P2 - P1 = 1 for every event; the gate sees compensated values too.
  EXPECT_EQ(compensated->columns[1].size(), 0u);
  // Uncompensated, P2 is 1, 101, 201 and so on, and this gate would keep event 0 alone. Ten rows
  // prove that the matrix is applied before the gate.
  auto all = load_event_columns(path, indices, range(1, 0.5, 1.5), SpilloverInput{{"P1", "P2"}, {1, 1, 0, 1}});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->columns[1], std::vector<double>(10, 1.0));
  EXPECT_EQ(all->columns[0][3], 300);
  // Channels and values only count together: if either is empty or absent, the result is no
  // compensation rather than an error.
  EXPECT_EQ(spillover_from_args(std::vector<std::string>{}, std::vector<double>{1}), std::nullopt);
  EXPECT_EQ(spillover_from_args(std::vector<std::string>{"P1"}, std::nullopt), std::nullopt);
}

TEST_F(EventColumnsTest, GatesOnDerivedColumnsAreRefusedByName) {
  append_derived_columns(path, {"UMAP1", "UMAP2", "UMAP3"});
  // A reference into the file held by the cache, so it may only be used until the eviction at the
  // end of the test.
  const auto& parameters = (*dataset_cache::get_or_open(path))->text.parameters;
  const std::string tail =
      " computed from a subsample of this file, so a gate drawn there would report a percentage of the whole file and "
      "read far lower than what you see. Use the embedding to explore, and gate on measured parameters.";
  EXPECT_EQ(reject_gate_on_subsample_channels(parameters, rectangle(12, 0)).error(),
            "Gating on UMAP1 is not available yet. It is" + tail);
  // The names follow the axes of the gate, x before y, and not the column order.
  EXPECT_EQ(reject_gate_on_subsample_channels(parameters, rectangle(13, 12)).error(),
            "Gating on UMAP2 and UMAP1 is not available yet. They are" + tail);
  // UMAP1 is used by two operands but must be named once, and the names come in the order in which
  // the operands first use them.
  const gating::GateSpec three = gating::BooleanSpec{gating::BooleanOp::Or,
                                                     {rectangle(12, 13), range(12, 0, 1), range(14, 0, 1)}};
  EXPECT_EQ(reject_gate_on_subsample_channels(parameters, three).error(),
            "Gating on UMAP1, UMAP2 and UMAP3 is not available yet. They are" + tail);
  // Column 99 does not exist, yet it passes: this check looks only for subsample columns and
  // leaves the index range to others.
  EXPECT_TRUE(reject_gate_on_subsample_channels(parameters, rectangle(0, 99)));
  const std::size_t one[] = {0};
  // The requested column is a measured one; the gate alone is enough to refuse the load.
  EXPECT_THAT(load_event_columns(path, one, range(14, 0, 1), std::nullopt).error(), HasSubstr("Gating on UMAP3"));
  ASSERT_TRUE(dataset_cache::evict(path));
}

TEST_F(EventColumnsTest, LabelGatesResolveThroughTheLabelStore) {
  const SharedFile file = *dataset_cache::get_or_open(path);
  // One label per event, each an index into the names. Label 1 stands at events 1, 2, 4, 5, 6 and
  // 9, which gives the P1 values 100, 200, 400, 500, 600 and 900 below.
  ASSERT_TRUE(label_store::insert("columns-test", {{0, 1, 1, 0, 1, 1, 1, 0, 0, 1}, {"a", "b"}, "test"},
                                  {path, label_binding_fingerprint(*file)}));
  // Path and fingerprint are right here, so only the number of labels, 2 against 10 events, can
  // cause the refusal.
  ASSERT_TRUE(
      label_store::insert("columns-short", {{1, 1}, {"a", "b"}, "short"}, {path, label_binding_fingerprint(*file)}));
  ASSERT_TRUE(label_store::insert("columns-other", {{1}, {"a"}, "elsewhere"}, {"/other.fcs", "feed"}));
  const std::size_t one[] = {0};
  auto members = load_event_columns(path, one, gating::GateSpec(gating::LabelSpec{"columns-test", 1}), std::nullopt);
  ASSERT_TRUE(members);
  EXPECT_THAT(members->columns[0], ElementsAre(100, 200, 400, 500, 600, 900));
  EXPECT_EQ(load_event_columns(path, one, gating::GateSpec(gating::LabelSpec{"missing", 1}), std::nullopt).error(),
            "Label set 'missing' is not loaded, so the population it defines cannot be evaluated. Re-import the labels "
            "for this file.");
  EXPECT_THAT(
      load_event_columns(path, one, gating::GateSpec(gating::LabelSpec{"columns-other", 1}), std::nullopt).error(),
      HasSubstr("Label set 'columns-other' (elsewhere) was made for /other.fcs, not this file."));
  EXPECT_EQ(
      load_event_columns(path, one, gating::GateSpec(gating::LabelSpec{"columns-short", 1}), std::nullopt).error(),
      "these labels describe 2 events and this has 10 -- they were computed for a different file, so they cannot "
      "be counted here");
}

// A plot's two columns read together are each column as read alone: in either order, the same
// column twice, over more rows than one block of the parallel read, with and without a mask.
TEST(ColumnPair, EachColumnAsReadAlone) {
  const std::size_t rows = 200'001;
  const std::size_t columns = 5;
  auto events = *fcs::EventMatrix::zeros(rows, columns);
  for (std::size_t r = 0; r < rows; ++r) {
    // With five columns the last digit is the column and the rest is the row: 73 is row 7, column
    // 3. No two cells are equal, so a swapped row or column shows up.
    for (std::size_t c = 0; c < columns; ++c) events.at(r, c) = static_cast<double>(r) * 10 + static_cast<double>(c);
  }
  Mask every_third(rows, 0);
  for (std::size_t r = 0; r < rows; r += 3) every_third[r] = 1;
  for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 1}, {4, 2}, {3, 3}}) {
    const auto [xs, ys] = column_pair(events, x, y, nullptr);
    EXPECT_EQ(xs, column_values(events, x)) << x << "," << y;
    EXPECT_EQ(ys, column_values(events, y)) << x << "," << y;
    const auto [mx, my] = column_pair(events, x, y, &every_third);
    EXPECT_EQ(mx, masked_column_values(events, x, every_third)) << x << "," << y;
    EXPECT_EQ(my, masked_column_values(events, y, every_third)) << x << "," << y;
  }
}

TEST(DisplaySubsample, EvenlySpacedIndices) {
  // Index i is i * 10 / 4 rounded down: 0, 2.5, 5 and 7.5 become 0, 2, 5 and 7.
  EXPECT_THAT(display_subsample_indices(10, 4), ElementsAre(0, 2, 5, 7));
  EXPECT_THAT(display_subsample_indices(10, 3), ElementsAre(0, 3, 6));
  // A limit of 0 means no limit, and a limit at or above the count keeps every index.
  for (std::uint64_t limit : {0, 10, 25}) EXPECT_EQ(display_subsample_indices(10, limit).size(), 10u) << limit;
  EXPECT_TRUE(display_subsample_indices(0, 5).empty());
  const auto fifty = display_subsample_indices(120, 50);
  // The step is 120 / 50 = 2.4 and rounding happens per index, so 0, 2.4, 4.8, 7.2 and 9.6 give
  // gaps of both 2 and 3.
  EXPECT_THAT(std::vector<std::uint64_t>(fifty.begin(), fifty.begin() + 5), ElementsAre(0, 2, 4, 7, 9));
  const double values[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_THAT(subsample_column(values, 3), ElementsAre(5, 8, 11));
}

}  // namespace
}  // namespace morvantix::app
