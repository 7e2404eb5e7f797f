/*
 * Checks the selector that keeps the k best keyed rows, using arrival numbers as payloads so that
 * the output shows exactly which rows survived. Rows are pushed one by one, and sort_keyed_rows
 * then consumes the selector and gives the survivors best first. Hand-made cases fix ties, nulls
 * and extreme values of k, and a randomised test compares the result with a full stable sort.
 */
#include "engine/graph/cypher/exec/projection/top_k_selector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tarnel::engine::cypher {
namespace top_k_selector_tests {
namespace {

std::vector<std::uint64_t> payloads(std::vector<KeyedRow<std::uint64_t>> rows) {
  std::vector<std::uint64_t> out;
  for (auto& r : rows) out.push_back(r.payload);
  return out;
}

std::vector<std::uint64_t> select(const std::vector<Value>& firsts, std::vector<SortKeyFlags> flags,
                                  std::uint64_t k) {
  TopKSelector<std::uint64_t> selector(std::move(flags), k);
  for (std::uint64_t i = 0; i < firsts.size(); ++i) {
    std::vector<Value> keys = {firsts[i]};
    // The index serves both as arrival number, which breaks ties, and as payload, which the test
    // reads back.
    top_k_heap_push(selector, keys, i, i);
  }
  return payloads(sort_keyed_rows(std::move(selector)));
}

TEST(TopKSelector, KeepsEarliestArrivalsAmongEqualKeys) {
  std::vector<Value> ten(10, Value::int64(4));
  EXPECT_EQ(select(ten, {{true, true}}, 3), (std::vector<std::uint64_t>{0, 1, 2}));
  // Integer 5 and float 5.0 count as equal keys, so after 7 they follow in arrival order: 2, 0, 1.
  EXPECT_EQ(select({Value::int64(5), Value::float64(5.0), Value::int64(7)}, {{false, false}}, 3),
            (std::vector<std::uint64_t>{2, 0, 1}));
}

TEST(TopKSelector, KeepsNothingForZeroAndEverythingWhenKExceedsTheInput) {
  std::vector<Value> values = {Value::int64(3), Value::null(), Value::int64(1)};
  EXPECT_TRUE(select(values, {{true, true}}, 0).empty());
  EXPECT_EQ(select(values, {{true, true}}, 10), (std::vector<std::uint64_t>{2, 0, 1}));
  // The second flag places nulls: true puts them last, as in the line above, while false puts the
  // null at index 1 ahead of 3.
  EXPECT_EQ(select(values, {{false, false}}, 2), (std::vector<std::uint64_t>{1, 0}));
}

TEST(TopKSelector, WithoutKeysKeepsTheFirstArrivals) {
  TopKSelector<std::uint64_t> selector({}, 2);
  for (std::uint64_t i = 0; i < 5; ++i) top_k_heap_push(selector, {}, i, i);
  EXPECT_EQ(payloads(sort_keyed_rows(std::move(selector))), (std::vector<std::uint64_t>{0, 1}));
}

// The selection equals the first k of a full stable sort, over mixed kinds, many ties and keys
// beyond float precision.
TEST(TopKSelector, AgreesWithAFullStableSort) {
  // The fixed seed gives the same data on every run, so a failing round can be repeated.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<SortKeyFlags> flags = {{round % 2 == 0, round % 3 == 0}, {round % 5 != 0, true}};
    std::vector<std::vector<Value>> keys;
    for (int i = 0; i < 3000; ++i) {
      Value first;
      switch (rng() % 6) {
        case 0:
          first = Value::null();
          break;
        case 1:
          // Halves from 0 to 24.5 overlap the integers 0 to 24 of the default branch, which
          // creates ties across number kinds.
          first = Value::float64(static_cast<double>(rng() % 50) / 2);
          break;
        case 2:
          first = Value::string(std::string(1, static_cast<char>('a' + rng() % 5)));
          break;
        case 3:
          // Near 2^60 neighbouring doubles are 256 apart, so these three integers would look equal
          // if they were compared as floats.
          first = Value::int64((std::int64_t{1} << 60) + static_cast<std::int64_t>(rng() % 3));
          break;
        default:
          first = Value::int64(static_cast<std::int64_t>(rng() % 25));
      }
      keys.push_back({std::move(first), Value::int64(static_cast<std::int64_t>(rng() % 4))});
    }
    std::uint64_t k = 1 + rng() % 1500;
    TopKSelector<std::uint64_t> selector(flags, k);
    for (std::uint64_t i = 0; i < keys.size(); ++i) top_k_heap_push(selector, keys[i], i, i);
    std::vector<std::size_t> full = stable_order_by_keys(keys, flags);
    // k is at most 1500 and there are 3000 rows, so this always shortens the list and never pads
    // it.
    full.resize(k);
    std::vector<std::uint64_t> expected(full.begin(), full.end());
    EXPECT_EQ(payloads(sort_keyed_rows(std::move(selector))), expected);
  }
}

}  // namespace
}  // namespace top_k_selector_tests
}  // namespace tarnel::engine::cypher
