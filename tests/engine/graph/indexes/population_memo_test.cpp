/*
 * Checks a memo that holds one yes-or-no answer under a key of counters, sizes and storage
 * addresses. The tests build keys with key_over, hand remember the answer together with the shared
 * storage, and read it back with find. An answer comes back only while the whole key matches and
 * that storage is still alive.
 */
#include "engine/graph/indexes/population_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::engine {
namespace population_memo_tests {
namespace {

// The key takes the raw address, which does not keep the storage alive; the caller has to hold the
// shared pointer for as long as the key should match.
PopulationMemoKey key_over(const std::shared_ptr<const int>& storage, std::uint64_t size) {
  PopulationMemoKey key;
  key.graph_number = 7;
  key.graph_generation = 1;
  key.index_state = 3;
  key.index_size = size;
  key.population_size = size;
  key.population_storage = {storage.get()};
  return key;
}

TEST(PopulationMemo, AnswersOnlyTheKeyItRemembers) {
  const auto storage = std::make_shared<const int>(1);
  const PopulationMemo memo;
  const PopulationMemoKey key = key_over(storage, 10);
  EXPECT_FALSE(memo.find(key).has_value());
  memo.remember(key, {storage}, true);
  EXPECT_EQ(memo.find(key), std::optional<bool>(true));

  struct Case {
    std::string name;
    void (*change)(PopulationMemoKey&);
  };
  const std::vector<Case> cases = {
      {"another graph", [](PopulationMemoKey& k) { k.graph_number += 1; }},
      {"another generation", [](PopulationMemoKey& k) { k.graph_generation += 1; }},
      {"the index refreshed", [](PopulationMemoKey& k) { k.index_state += 1; }},
      {"the index grew", [](PopulationMemoKey& k) { k.index_size += 1; }},
      {"another index storage", [](PopulationMemoKey& k) { k.index_storage = &k; }},
      {"a longer population", [](PopulationMemoKey& k) { k.population_size += 1; }},
      {"another population storage", [](PopulationMemoKey& k) { k.population_storage = {&k}; }},
      {"one more chunk", [](PopulationMemoKey& k) { k.population_storage.push_back(nullptr); }},
  };
  // Every case alters one field of a fresh copy, so a comparison that skipped that field would
  // fail here. Where &k is used, it serves only as a different address.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopulationMemoKey other = key;
    c.change(other);
    EXPECT_FALSE(memo.find(other).has_value());
  }
  EXPECT_EQ(memo.find(key), std::optional<bool>(true));
}

TEST(PopulationMemo, KeepsTheLatestAnswerAndForgets) {
  const auto storage = std::make_shared<const int>(1);
  const PopulationMemo memo;
  const PopulationMemoKey first = key_over(storage, 10);
  const PopulationMemoKey second = key_over(storage, 11);
  memo.remember(first, {storage}, true);
  memo.remember(second, {storage}, false);
  // The memo has room for a single answer: remembering size 11 drops the one for size 10.
  EXPECT_FALSE(memo.find(first).has_value());
  EXPECT_EQ(memo.find(second), std::optional<bool>(false));
  memo.forget();
  EXPECT_FALSE(memo.find(second).has_value());
}

TEST(PopulationMemo, AnswersNothingOnceItsStorageIsFreed) {
  auto storage = std::make_shared<const int>(1);
  const PopulationMemo memo;
  const PopulationMemoKey key = key_over(storage, 10);
  memo.remember(key, {storage}, true);
  // This releases the test's only owner. If the memo held a shared pointer of its own, the int
  // would live on and find would still answer.
  storage.reset();
  // The key's addresses may belong to new storage now: the remembered answer is not for it.
  EXPECT_FALSE(memo.find(key).has_value());
}

}  // namespace
}  // namespace population_memo_tests
}  // namespace tarnel::engine
