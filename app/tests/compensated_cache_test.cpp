/*
 * Checks the cache of compensated event matrices from its key text up to whole files. The store
 * tests build their own store and fill it with zero matrices, so just sizes and order of use
 * matter there. The file tests write an FCS file, open it through the dataset cache and compensate
 * it into the store the process shares. They therefore judge that store by keys beginning with
 * their own path and "|", the same prefix by which a file's entries are found and removed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/fcs_files.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

using ::testing::ElementsAre;

// A cell is an 8-byte double, so rows x columns x 8 gives the bytes an entry counts against a
// budget.
SharedMatrix matrix_of(std::size_t rows, std::size_t columns) {
  return std::make_shared<const fcs::EventMatrix>(*fcs::EventMatrix::zeros(rows, columns));
}

TEST(CompensatedCacheKey, WritesChannelsQuotedAndValuesInShortestForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The 15 values need not form a 3 x 3 matrix, because the key merely writes them out. They
  // straddle the changes of notation: 1e-4 is written 0.0001 but 1e-5 keeps its exponent, and
  // 9.5e15 is written in full but 1e16 is not.
  const SpilloverInput input{
      {"FL1-A", "a\"b\\c", "tab\there"},
      {1, 0.05, 0, -0.0, 1e-5, 2.5e-7, 1e16, 1234.5, 1e-4, 9.5e15, nan, inf, -inf, -3e-9, 1.5e300}};
  EXPECT_EQ(compensated_cache::cache_key("/data/x.fcs", input),
            "/data/x.fcs|[\"FL1-A\", \"a\\\"b\\\\c\", \"tab\\there\"]|[1.0, 0.05, 0.0, -0.0, 1e-5, 2.5e-7, 1e16, "
            "1234.5, 0.0001, 9500000000000000.0, NaN, inf, -inf, -3e-9, 1.5e300]");
  // Empty lists still leave both separators in place.
  EXPECT_EQ(compensated_cache::cache_key("p", {}), "p|[]|[]");
}

TEST(CompensatedStore, KeepsEntriesInOrderOfUseWithinItsBudget) {
  // Budget of 1000 bytes; a 10 x 6 matrix is 480 bytes.
  CompensatedStore store(1000);
  ASSERT_TRUE(store.insert_within_budget("a", matrix_of(10, 6)));
  ASSERT_TRUE(store.insert_within_budget("b", matrix_of(10, 6)));
  EXPECT_THAT(*store.keys(), ElementsAre("a", "b"));
  ASSERT_TRUE(store.lookup("a"));  // a is now the most recently used
  EXPECT_THAT(*store.keys(), ElementsAre("b", "a"));
  ASSERT_TRUE(store.insert_within_budget("c", matrix_of(10, 6)));  // 1440 bytes: b goes
  EXPECT_THAT(*store.keys(), ElementsAre("a", "c"));
  ASSERT_TRUE(store.insert_within_budget("huge", matrix_of(100, 10)));  // alone above the budget, it stays
  EXPECT_THAT(*store.keys(), ElementsAre("huge"));
  ASSERT_TRUE(store.insert("huge", matrix_of(1, 1)));  // replacing keeps the place
  ASSERT_TRUE(store.insert("d", matrix_of(1, 1)));
  EXPECT_THAT(*store.keys(), ElementsAre("huge", "d"));
  // The outer result tells whether the call worked, the inner optional whether there was an entry
  // to evict.
  auto front = store.evict_front();
  ASSERT_TRUE(front && *front);
  EXPECT_EQ((*front)->first, "huge");
  EXPECT_FALSE(store.lookup("huge")->has_value());
}

// The "|" that closes the path in a key is what keeps "/a.fcs2" out of the match for "/a.fcs|";
// both spillover variants of "/a.fcs" go.
TEST(CompensatedStore, RemovingAPrefixSparesPathsThatOnlyBeginAlike) {
  CompensatedStore store(1 << 20);
  for (const char* key : {"/a.fcs|[x]|[1.0]", "/a.fcs2|[x]|[1.0]", "/a.fcs|[y]|[1.0]", "/b.fcs|[x]|[1.0]"}) {
    ASSERT_TRUE(store.insert(key, matrix_of(1, 1)));
  }
  ASSERT_TRUE(store.remove_with_prefix("/a.fcs|"));
  EXPECT_THAT(*store.keys(), ElementsAre("/a.fcs2|[x]|[1.0]", "/b.fcs|[x]|[1.0]"));
}

class CompensatedCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values are given event by event: [100, 10, 1], then [200, 50, 2]. The second channel is also
    // called CD4 through $P2S.
    path = testing::write_fcs(dir, "comp.fcs", {"FL1", "FL2", "Time"}, {100, 10, 1, 200, 50, 2}, {{"$P2S", "CD4"}});
    file = *dataset_cache::get_or_open(path);
  }
  morvantix::testing::TempDir dir;
  std::string path;
  SharedFile file;
};

TEST_F(CompensatedCache, CompensatesTheSpilloverChannelsOnceAndSharesTheResult) {
  // Channels are found by $PnN or $PnS, in any letter case.
  const SpilloverInput input{{"fl1", "cd4"}, {1, 0.1, 0, 1}};
  // Sized before any thread starts, so each thread writes its own element and no reallocation
  // moves it.
  std::vector<SharedMatrix> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = *compensated_cache::get_or_compute(path, *file, input); });
  }
  for (auto& t : threads) t.join();
  // Equal pointers, not just equal values, show that all eight calls got one matrix.
  for (const auto& result : results) EXPECT_EQ(result.get(), results[0].get());
  const fcs::EventMatrix& m = *results[0];
  // Event 0: [100, 10] times the inverse [[1, -0.1], [0, 1]].
  EXPECT_DOUBLE_EQ(m.at(0, 0), 100);
  EXPECT_DOUBLE_EQ(m.at(0, 1), 0);
  // Event 1: 50 - 0.1 * 200 = 30.
  EXPECT_DOUBLE_EQ(m.at(1, 1), 30);
  EXPECT_EQ(m.at(1, 2), 2) << "other columns are copied";

  // This describes the same spillover, 0.1 from FL1 into CD4, with rows and columns exchanged; the
  // key follows the order given.
  const SpilloverInput swapped{{"cd4", "fl1"}, {1, 0, 0.1, 1}};
  auto other = compensated_cache::get_or_compute(path, *file, swapped);
  ASSERT_TRUE(other);
  EXPECT_NE(other->get(), results[0].get()) << "another channel order is another key";

  // Evicting the dataset must also drop the matrices compensated from it, here those of both
  // channel orders.
  ASSERT_TRUE(dataset_cache::evict(path));
  auto keys = compensated_cache::store().keys();
  ASSERT_TRUE(keys);
  for (const auto& key : *keys) EXPECT_FALSE(key.starts_with(path + "|")) << key;
}

TEST_F(CompensatedCache, FailuresCacheNothing) {
  EXPECT_EQ(compensated_cache::get_or_compute(path, *file, {{"FL1", "FL9"}, {1, 0, 0, 1}}).error(),
            "Channel 'FL9' not found in FCS file");
  // Both rows are equal, so the determinant is 0 and there is no inverse.
  EXPECT_EQ(compensated_cache::get_or_compute(path, *file, {{"FL1", "FL2"}, {1, 1, 1, 1}}).error(),
            "Failed to create compensation matrix: Matrix is singular and cannot be inverted");
  auto keys = compensated_cache::store().keys();
  for (const auto& key : *keys) EXPECT_FALSE(key.starts_with(path + "|")) << key;
}

// Each event is compensated on its own: some rows compensated alone are those rows of the whole
// compensated matrix, bit for bit, wherever the whole matrix's blocks and pairs of rows begin.
TEST(CompensatedRows, AreThoseRowsOfTheWholeCompensatedMatrix) {
  morvantix::testing::TempDir dir;
  // An odd count leaves the last row without a partner when rows are taken in pairs.
  constexpr int kEvents = 40001;
  std::vector<double> events;
  for (int i = 0; i < kEvents; ++i) {
    events.insert(events.end(), {1000.0 + 7.3 * (i % 101), 250.5 * (i % 13) - 400, 3e4 / (1 + i % 29), double(i)});
  }
  const std::string path = testing::write_fcs(dir, "rows.fcs", {"FL1", "FL2", "FL3", "Time"}, events);
  const SharedFile file = *dataset_cache::get_or_open(path);
  const SpilloverInput input{{"FL1", "FL2", "FL3"}, {1, 0.13, 0.017, 0.071, 1, 0.29, 0.003, 0.11, 1}};
  std::vector<std::size_t> rows;
  // An odd stride picks even and odd rows in turn. It ends at 39998, so the last row, 40000, is
  // added separately without being repeated.
  for (std::size_t row = 0; row < kEvents; row += 7) rows.push_back(row);
  rows.push_back(kEvents - 1);

  auto some = compensated_cache::compensated_rows(path, *file, input, rows);
  ASSERT_TRUE(some) << some.error();
  // Looked up before the whole matrix is computed, since that call stores an entry under this very
  // path.
  const auto keys = compensated_cache::store().keys();
  for (const auto& key : *keys) EXPECT_FALSE(key.starts_with(path + "|")) << key;
  const SharedMatrix whole = *compensated_cache::get_or_compute(path, *file, input);
  ASSERT_EQ(some->rows(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    for (std::size_t c = 0; c < whole->columns(); ++c) {
      // Exact equality on purpose: a tolerance would hide a last-bit difference between the two
      // ways of computing a row. The copied Time column is compared too.
      ASSERT_EQ(some->at(k, c), whole->at(rows[k], c)) << "row " << rows[k] << ", column " << c;
    }
  }
  EXPECT_EQ(compensated_cache::compensated_rows(path, *file, {{"FL1", "FL9"}, {1, 0, 0, 1}}, rows).error(),
            "Channel 'FL9' not found in FCS file");
}

}  // namespace
}  // namespace morvantix::app
