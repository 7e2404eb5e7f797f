/*
 * Checks the index that maps the ids of a node type to node numbers, from a single body up to the
 * set of indexes for all types. A body is built from id and node pairs and can be asked leniently,
 * with numbers matching across kinds, or exactly. Bodies can be stacked, with a layer of changes
 * over a base. The set answers from a mapped file or from an index it has built, and collects
 * pairs when it has neither or the type is marked stale. The last test covers the warnings about
 * duplicate ids.
 */
#include "engine/graph/storage/id_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace id_index_tests {
namespace {

using Pairs = std::vector<std::pair<Value, std::uint32_t>>;

// A single id of another kind moves the whole body to the general form. An empty list gives the
// general form too, although it holds no id that would rule out the integer one.
TEST(IdIndexBody, IntegerOnlyWhenEveryIdIsAUniqueId) {
  EXPECT_TRUE(std::holds_alternative<IntegerIdBody>(
      build_id_index_body({{Value::unique_id(1), 4}, {Value::unique_id(2), 5}}, "T")));
  EXPECT_TRUE(std::holds_alternative<GeneralIdBody>(
      build_id_index_body({{Value::unique_id(1), 4}, {Value::int64(2), 5}}, "T")));
  EXPECT_TRUE(std::holds_alternative<GeneralIdBody>(build_id_index_body({}, "T")));
}

TEST(IdIndexBody, LenientAndExactLookups) {
  const IdIndexBody integer = build_id_index_body({{Value::unique_id(7), 20}}, "T");
  const IdIndexBody general =
      build_id_index_body({{Value::int64(42), 5}, {Value::string("k"), 6}}, "T");
  struct Case {
    const char* name;
    const IdIndexBody* body;
    Value id;
    std::optional<std::uint32_t> lenient;
    std::optional<std::uint32_t> exact;
  };
  const std::vector<Case> cases = {
      {"int: unique id", &integer, Value::unique_id(7), 20, 20},
      {"int: int64", &integer, Value::int64(7), 20, std::nullopt},
      {"int: float", &integer, Value::float64(7.0), 20, std::nullopt},
      {"int: fraction", &integer, Value::float64(7.5), std::nullopt, std::nullopt},
      {"int: negative", &integer, Value::int64(-7), std::nullopt, std::nullopt},
      {"int: string", &integer, Value::string("7"), std::nullopt, std::nullopt},
      {"gen: int64", &general, Value::int64(42), 5, 5},
      {"gen: unique id", &general, Value::unique_id(42), 5, std::nullopt},
      {"gen: float", &general, Value::float64(42.0), 5, std::nullopt},
      {"gen: NaN", &general, Value::float64(std::nan("")), std::nullopt, std::nullopt},
      {"gen: string", &general, Value::string("k"), 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(body_lookup_lenient(*c.body, c.id), c.lenient);
    EXPECT_EQ(body_lookup_exact(*c.body, c.id), c.exact);
  }
}

TEST(IdIndexChain, ChangeLayersOverrideAndCount) {
  // The bottom of the chain: two ids, a stored count of 2 and no base beneath it.
  auto base = std::make_shared<const IdIndex>(IdIndex{
      build_id_index_body({{Value::int64(1), 10}, {Value::int64(2), 11}}, "T"), 2, nullptr});
  // A change layer holds just the differences. An entry overrides the base for its id, kRemovedId
  // hides the id, and an id without an entry falls through to the base.
  GeneralIdBody changes;
  changes.emplace(Value::int64(2), kRemovedId);
  changes.emplace(Value::int64(3), 12);
  changes.emplace(Value::int64(1), 13);
  const IdIndex layer{changes, 0, base};
  EXPECT_EQ(id_index_lookup(layer, Value::int64(1), true), 13u);
  EXPECT_EQ(id_index_lookup(layer, Value::int64(2), true), std::nullopt);
  EXPECT_EQ(id_index_lookup(layer, Value::int64(3), true), 12u);
  // Lenient matching works inside a change layer as well: unique id 3 finds the entry stored under
  // int64 3.
  EXPECT_EQ(id_index_lookup(layer, Value::unique_id(3), true), 12u);
  // 2, then id 1 moved (+1 −1), id 2 removed (−1), id 3 new (+1).
  EXPECT_EQ(id_index_count(layer), 2u);
  GeneralIdBody removals;
  removals.emplace(Value::int64(1), kRemovedId);
  removals.emplace(Value::int64(2), kRemovedId);
  // Two removals against a base count of 2 leave nothing, though the base itself still holds both
  // ids.
  EXPECT_EQ(id_index_count(IdIndex{removals, 0, base}), 0u);
}

TEST(IdIndexes, BuildsOnceAndAnswersFromIt) {
  IdIndexes indexes;
  int builds = 0;
  // Counts its own calls, so the test can tell whether an answer came from the finished index or
  // from collecting again.
  auto collect = [&] {
    ++builds;
    return Pairs{{Value::unique_id(3), 10}, {Value::unique_id(7), 20}};
  };
  EXPECT_FALSE(has_id_index(indexes, "Person"));
  // This lookup never builds. With no index for the type it returns nothing at all, which differs
  // from an answer that says the id was not found.
  EXPECT_EQ(id_index_lookup_value(indexes, "Person", Value::unique_id(7)), std::nullopt);
  // The first call builds the index and the next one reuses it, which leaves the build count at 1.
  // Both match leniently, as the stored ids are unique ids.
  EXPECT_EQ(lookup_node_by_id(indexes, "Person", Value::int64(7), collect), 20u);
  EXPECT_EQ(lookup_node_by_id(indexes, "Person", Value::float64(3.0), collect), 10u);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(has_id_index(indexes, "Person"));
  auto answer = id_index_lookup_value(indexes, "Person", Value::unique_id(7));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->found);
  EXPECT_EQ(answer->node, 20u);
  EXPECT_EQ(answer->count, 2u);
  // The index exists, so there is an answer, but int64 7 is not the unique id 7 and this lookup is
  // exact.
  EXPECT_FALSE(id_index_lookup_value(indexes, "Person", Value::int64(7))->found);
}

TEST(IdIndexes, AnswersFromTheFileUnlessStaleAndInstallsLoaded) {
  fixtures::FixtureDir fx;
  fixtures::IdIndicesFile f;
  fixtures::IdIndexFileEntry e;
  // The file names a type by its interned key and not by its text, so the loader is given an
  // interner that already knows "Person".
  e.type_key = InternedKey::of("Person").value();
  e.integer_pairs = {{3, 10}, {7, 20}, {9, 30}};
  f.entries = {e};
  fx.write("id_indices.bin", fixtures::encode_id_indices(f));
  StringInterner interner;
  (void)interner.intern("Person");
  auto loaded = load_id_indices(fx.path(), interner);
  ASSERT_TRUE(loaded && loaded->has_value());
  IdIndexes indexes;
  indexes.file = **loaded;
  int builds = 0;
  // Gives node 99 for id 7 where the file gives 20, so the node returned shows which source was
  // used.
  auto collect = [&] {
    ++builds;
    return Pairs{{Value::unique_id(7), 99}};
  };
  EXPECT_TRUE(has_id_index(indexes, "Person"));
  EXPECT_EQ(lookup_node_by_id(indexes, "Person", Value::int64(7), collect), 20u);
  EXPECT_EQ(builds, 0);
  auto answer = id_index_lookup_value(indexes, "Person", Value::unique_id(9));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->node, 30u);
  EXPECT_EQ(answer->count, 3u);
  EXPECT_FALSE(id_index_lookup_value(indexes, "Person", Value::int64(9))->found);

  // Marking the type stale stops the file from answering for it. The next lookup collects the
  // pairs and returns 99, even though the file is still attached.
  indexes.stale_types.insert("Person");
  EXPECT_FALSE(has_id_index(indexes, "Person"));
  EXPECT_EQ(lookup_node_by_id(indexes, "Person", Value::int64(7), collect), 99u);
  EXPECT_EQ(builds, 1);

  std::unordered_map<std::string, IdIndexBody> stored;
  stored.emplace("City", build_id_index_body({{Value::string("x"), 4}}, "City"));
  // Installing loaded bodies replaces the earlier state: the file and the stale marks go, and
  // Person, which is not among the loaded types, no longer has an index.
  id_index_from_loaded(indexes, std::move(stored));
  EXPECT_EQ(indexes.file, nullptr);
  EXPECT_TRUE(indexes.stale_types.empty());
  EXPECT_FALSE(has_id_index(indexes, "Person"));
  EXPECT_EQ(id_index_lookup_value(indexes, "City", Value::string("x"))->node, 4u);
}

// The warning counter is process-wide: the case runs in a fresh process of its own.
TEST(IdIndexDuplicates, WarnsFiveTimesThenOnceMore) {
  // In this style the test binary is started again for the child process, so the warning counter
  // there begins at zero whatever ran before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::testing::internal::CaptureStderr();
        bool last_wins = true;
        for (int t = 0; t < 7; ++t) {
          // A new type name for each round shows in the output which builds gave a warning.
          const std::string type = "T" + std::to_string(t);
          // Ids 1 and 2 each occur twice, which makes the "2 duplicate id(s)" of the message. Id 1
          // is given nodes 0 and then 1, and the later one must win.
          auto body = build_id_index_body({{Value::int64(1), 0},
                                           {Value::int64(1), 1},
                                           {Value::int64(2), 2},
                                           {Value::int64(2), 3}},
                                          type);
          last_wins = last_wins && body_lookup_exact(body, Value::int64(1)) == 1u;
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        std::string want;
        for (int t = 0; t < 5; ++t) {
          // Of the seven builds the first five warn by name, the sixth prints the notice that
          // further warnings are suppressed, and the seventh prints nothing.
          want += "warning: 2 duplicate id(s) on type 'T" + std::to_string(t) +
                  "' \u2014 `MATCH (n {id: \u2026})` returns only one node per id. ids must be "
                  "unique; use MERGE or dedupe the input.\n";
        }
        want += "warning: further duplicate-id warnings suppressed.\n";
        std::fputs(err.c_str(), stderr);
        std::exit(last_wins && err == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace id_index_tests
}  // namespace tarnel::engine
