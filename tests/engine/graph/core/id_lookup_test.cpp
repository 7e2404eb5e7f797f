/*
 * Checks how lookup_node_by_id turns an id into a node of a given type, and which source answers:
 * an index built in memory or the file id_indices.bin. Each test sets up nodes and the type index
 * by hand, asks for ids, and then inspects id_indexes to see whether an index was built, kept or
 * bypassed. The first lookup of a type without a usable index builds one, so nodes, stores and
 * files have to be in place before it. Later writes either change the built index or mark the type
 * as stale, which turns lookups away from the file. Duplicate ids print a warning, which is tested
 * in a separate process.
 */
#include "engine/graph/core/id_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/engine/graph/storage/node_test_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace id_lookup_tests {
namespace {

using node_test::own_record;

// Replaces whatever the type had with a single segment.
void set_type_nodes(DirGraph& graph, const std::string& type, std::vector<std::uint32_t> nodes) {
  graph.type_index.live[type] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes))};
}

// A Memory graph of `records` at indexes 0.., listed per type in the type index.
std::unique_ptr<DirGraph> memory_graph(
    std::vector<NodeRecord> records, std::vector<std::pair<std::string, ColumnStoreHandle>> stores,
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& types) {
  auto graph = std::make_unique<DirGraph>(
      GraphBackend::memory(memory_graph_from_stable_graph(StableGraph())), "", 0);
  node_test::fill_memory_graph(*graph, std::move(records), std::move(stores), {});
  for (const auto& [type, nodes] : types) set_type_nodes(*graph, type, nodes);
  return graph;
}

// Takes up a node index, so that a person's index differs from its position among the people.
NodeRecord filler() { return own_record("Filler", {}, Value::string("f")); }

NodeRecord person(Value id) { return own_record("Person", {}, std::move(id)); }

TEST(LookupNodeById, BuildsTheTypeIndexFromItsNodesOnce) {
  std::vector<NodeRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back(filler());
  records[3] = person(Value::unique_id(1));
  records[8] = person(Value::unique_id(2));
  records[9] = person(Value::unique_id(4));
  // The second person is node 8, so an index that stored positions in this list instead of node
  // indexes would be caught.
  auto graph = memory_graph(std::move(records), {}, {{"Person", {3, 8, 9}}});
  struct Case {
    const char* name;
    Value id;
    std::optional<std::uint32_t> want;
  };
  // Numbers match by value across kinds: int64 4 finds unique id 4, and 1.0 finds unique id 1. A
  // fraction has no integer form, and the text "1" is not the number 1.
  const std::vector<Case> cases = {
      {"unique id", Value::unique_id(2), 8},
      {"int64", Value::int64(4), 9},
      {"integral float", Value::float64(1.0), 3},
      {"fraction", Value::float64(2.5), std::nullopt},
      {"string", Value::string("1"), std::nullopt},
      {"missing", Value::unique_id(3), std::nullopt},
      {"filler id in another type", Value::string("f"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup_node_by_id(*graph, "Person", c.id), c.want);
  }
  ASSERT_EQ(graph->id_indexes.built.size(), 1u);
  // Kept for the last check, which compares pointers: an index built anew would be a different
  // object even with equal contents.
  const auto index = graph->id_indexes.built.at("Person");
  // All three ids are unique ids, so the integer form is used; a single text id would lead to the
  // general form.
  EXPECT_TRUE(std::holds_alternative<IntegerIdBody>(index->body));
  EXPECT_EQ(id_index_count(*index), 3u);
  (void)lookup_node_by_id(*graph, "Person", Value::int64(1));
  EXPECT_EQ(graph->id_indexes.built.at("Person"), index);  // built once
}

// The duplicate-id warnings are counted per process: each case runs in a fresh process of its own.
class LookupNodeByIdWarnings : public ::testing::Test {
 protected:
  // gtest restores its flags after each test, so the style has to be set again before each one.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The number counts surplus nodes, not the nodes involved: ids 1, 2 and 1 give one duplicate
// although two nodes share an id.
constexpr char kPersonWarning[] =
    "warning: 1 duplicate id(s) on type 'Person' \u2014 `MATCH (n {id: \u2026})` returns only one "
    "node per id. ids must be unique; use MERGE or dedupe the input.\n";

TEST_F(LookupNodeByIdWarnings, ReportsTheDuplicatesOfABuild) {
  // The child exits with 0 only if id 1 gives node 9, 2.0 gives node 8 and the captured text is
  // exactly one warning. The second lookup uses the index of the first, so a second build would
  // show as a repeated warning. The captured text is written back to stderr so that it can be seen
  // when the exit code is wrong.
  EXPECT_EXIT(
      {
        std::vector<NodeRecord> records;
        for (int i = 0; i < 10; ++i) records.push_back(filler());
        records[3] = person(Value::unique_id(1));
        records[8] = person(Value::unique_id(2));
        records[9] = person(Value::unique_id(1));
        auto graph = memory_graph(std::move(records), {}, {{"Person", {3, 8, 9}}});
        ::testing::internal::CaptureStderr();
        // Nodes 3, 8 and 9 have ids 1, 2 and 1: the last node of an id wins.
        const auto first = lookup_node_by_id(*graph, "Person", Value::int64(1));
        const auto second = lookup_node_by_id(*graph, "Person", Value::float64(2.0));
        const std::string err = ::testing::internal::GetCapturedStderr();  // one build only
        std::fputs(err.c_str(), stderr);
        std::exit(first == 9u && second == 8u && err == kPersonWarning ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LookupNodeById, MixedIdsGiveAGeneralIndexThatMatchesLeniently) {
  auto graph = memory_graph({person(Value::unique_id(1)), person(Value::string("a"))}, {},
                            {{"Person", {0, 1}}});
  // The stored id is a unique id, yet an int64 finds it: this lookup tries equivalent forms of a
  // number, also in a general index.
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(1)), 0u);
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::string("a")), 1u);
  EXPECT_TRUE(std::holds_alternative<GeneralIdBody>(graph->id_indexes.built.at("Person")->body));
  // This lower-level lookup takes the value as it is. Int64 1 is not the stored unique id 1, so
  // found is false, while the unique id itself is found.
  auto exact = id_index_lookup_value(graph->id_indexes, "Person", Value::int64(1));
  ASSERT_TRUE(exact);
  EXPECT_FALSE(exact->found);
  // The count is the size of the whole index, here both ids, and is given even when the id is not
  // found.
  EXPECT_EQ(exact->count, 2u);
  EXPECT_TRUE(id_index_lookup_value(graph->id_indexes, "Person", Value::unique_id(1))->found);
}

TEST(LookupNodeById, AnUnknownTypeGetsAnEmptyIndexThatIsKept) {
  auto graph = memory_graph({person(Value::unique_id(1))}, {}, {{"Person", {0}}});
  EXPECT_EQ(lookup_node_by_id(*graph, "Robot", Value::unique_id(1)), std::nullopt);
  // The empty index is stored like any other, so asking again for an unknown type does not start
  // another build.
  ASSERT_EQ(graph->id_indexes.built.count("Robot"), 1u);
  const auto first = graph->id_indexes.built.at("Robot");
  // With no ids to judge by, the general form is chosen.
  EXPECT_TRUE(std::holds_alternative<GeneralIdBody>(first->body));
  EXPECT_EQ(id_index_count(*first), 0u);
  EXPECT_EQ(lookup_node_by_id(*graph, "Robot", Value::unique_id(1)), std::nullopt);
  EXPECT_EQ(graph->id_indexes.built.at("Robot"), first);
}

TEST(LookupNodeById, ANullRecordIdIsReadFromTheIdColumn) {
  auto store = node_test::typed_store(3, {});
  // Row 1 is Null in the column and in its record, so node 1 has no id at all. Row 2 has 72 here
  // but 99 in its record, which sets the two sources against each other.
  store->id_column = node_test::mixed_column({Value::int64(70), Value::null(), Value::int64(72)});
  auto graph = memory_graph(
      {node_test::columnar_record("Person", 0), node_test::columnar_record("Person", 1),
       node_test::columnar_record("Person", 2, Value::int64(99))},
      {{"Person", store}}, {{"Person", {0, 1, 2}}});
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(70)), 0u);
  // The record's own id wins over the column.
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(99)), 2u);
  // 72 stands only in the column, and node 2 was indexed under its record's 99, so nothing is
  // found.
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(72)), std::nullopt);
  // A node whose id cannot be read is indexed under Null.
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::null()), 1u);
}

TEST(LookupNodeById, DiskGraphsReadIdsFromTheTypeStoreForLiveSlots) {
  const std::uint64_t person_key = InternedKey::of("Person").value();
  const auto csr = fixtures::build_csr(
      {{person_key, 0, 1}, {person_key, 1, 1}, {person_key, 2, 0}, {person_key, 3, 1}}, {}, false);
  fixtures::FixtureDir dir;
  fixtures::write_csr_files(dir.path(), csr);
  // The loader is told the array lengths by its caller. They are taken from the same arrays that
  // were just written, so they agree with the files.
  DiskCsrCounts counts;
  counts.node_slots_len = csr.node_slots.size();
  counts.out_offsets_len = csr.out_offsets.size();
  counts.in_offsets_len = csr.in_offsets.size();
  auto arrays = load_disk_csr(dir.path(), counts, dir.path() / "cache");
  ASSERT_TRUE(arrays.has_value()) << arrays.error().message;
  auto disk = std::make_unique<DiskGraph>();
  disk->arrays = std::move(*arrays);
  auto store = node_test::typed_store(4, {});
  // Slot 2 has id 7 but is not live, and slot 3 is live but has no id, so each is left out for a
  // different reason.
  store->id_column = node_test::mixed_column(
      {Value::unique_id(5), Value::unique_id(6), Value::unique_id(7), Value::null()});
  disk->column_stores[person_key] = store;
  auto graph = std::make_unique<DirGraph>(GraphBackend::disk(std::move(disk)), "", 0);
  // All four slots are listed, so passing over slot 2 is up to the index build and not to this
  // list.
  set_type_nodes(*graph, "Person", {0, 1, 2, 3});
  struct Case {
    const char* name;
    Value id;
    std::optional<std::uint32_t> want;
  };
  const std::vector<Case> cases = {
      {"live slot", Value::int64(6), 1},
      {"slot not live", Value::unique_id(7), std::nullopt},
      {"row without id", Value::null(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup_node_by_id(*graph, "Person", c.id), c.want);
  }
  // Only ids 5 and 6 remain. A disk row without an id is skipped, whereas a node in memory without
  // one is indexed under Null.
  EXPECT_EQ(id_index_count(*graph->id_indexes.built.at("Person")), 2u);
}

TEST(LookupNodeById, AnswersFromTheIdIndexFileWithoutBuilding) {
  fixtures::FixtureDir dir;
  fixtures::IdIndicesFile file;
  fixtures::IdIndexFileEntry entry;
  entry.type_key = InternedKey::of("Person").value();
  // Each pair is an id and its node index. The file says node 20 for id 7, while the graph's only
  // person with that id is node 0, so the answer shows which source was used.
  entry.integer_pairs = {{3, 10}, {7, 20}, {9, 30}};
  file.entries = {entry};
  dir.write("id_indices.bin", fixtures::encode_id_indices(file));
  auto graph = memory_graph({person(Value::unique_id(7))}, {}, {{"Person", {0}}});
  // The file entry identifies its type by key alone, so the name is interned before the file is
  // attached.
  ASSERT_TRUE(graph->interner.intern("Person").has_value());
  ASSERT_TRUE(attach_id_index_file(*graph, dir.path()).has_value());
  ASSERT_NE(graph->id_indexes.file, nullptr);
  struct Case {
    const char* name;
    Value id;
    std::optional<std::uint32_t> want;
  };
  // The file holds integers, and the number asked for is brought to that form first: 7.0 becomes
  // 7, while 7.5, -7 and text have no counterpart and find nothing.
  const std::vector<Case> cases = {
      {"unique id", Value::unique_id(7), 20},       {"int64", Value::int64(7), 20},
      {"integral float", Value::float64(7.0), 20},  {"fraction", Value::float64(7.5), std::nullopt},
      {"negative", Value::int64(-7), std::nullopt}, {"string", Value::string("7"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookup_node_by_id(*graph, "Person", c.id), c.want);
  }
  // Neither the hits nor the misses above led to a build; the file's answer is final while the
  // type is not stale.
  EXPECT_TRUE(graph->id_indexes.built.empty());
  // Once the type is stale its nodes answer.
  graph->id_indexes.stale_types.insert("Person");
  // The answer changes from 20 to 0, the person's real index, as the file is now passed over.
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(7)), 0u);
}

TEST(AttachIdIndexFile, AbsentFileLeavesNoneAndAVersionOneFileFails) {
  auto graph = memory_graph({}, {}, {});
  fixtures::FixtureDir dir;
  // A directory without the file counts as success, and the graph simply has no file index.
  ASSERT_TRUE(attach_id_index_file(*graph, dir.path()).has_value());
  EXPECT_EQ(graph->id_indexes.file, nullptr);
  fixtures::IdIndicesFile file;
  // Nothing but the version is set and there are no entries, so the failure can only be due to the
  // version.
  file.version = 1;
  dir.write("id_indices.bin", fixtures::encode_id_indices(file));
  auto failed = attach_id_index_file(*graph, dir.path());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(
      failed.error().message,
      "Unsupported pre-0.14 bincode persistence: id_indices.bin v1. This build reads Postcard "
      "persistence only. Open the artifact with tarnel 0.13.4 and re-save or re-export it, "
      "then retry; alternatively rebuild it from the original source.");
}

TEST(IdIndexChanges, WritersLayerChangesOrMarkFileTypesStale) {
  auto graph =
      memory_graph({person(Value::int64(1)), person(Value::int64(2))}, {}, {{"Person", {0, 1}}});
  // Builds the index of Person, which the changes below need: for a type with neither a built
  // index nor a file entry they are dropped, as the Robot case at the end shows.
  ASSERT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(2)), 1u);
  GeneralIdBody changes;
  // The marker kRemovedId takes an id out, any other number sets the node for it. Together the two
  // changes move node 1 from id 2 to id 5.
  changes.emplace(Value::int64(2), kRemovedId);
  changes.emplace(Value::int64(5), 1);
  id_index_record_changes(graph->id_indexes, "Person", std::move(changes));
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(2)), std::nullopt);
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(5)), 1u);
  EXPECT_EQ(lookup_node_by_id(*graph, "Person", Value::int64(1)), 0u);
  // Two ids at the start, less id 2, plus id 5, leave 1 and 5; the removal marker is not counted.
  EXPECT_EQ(id_index_count(*graph->id_indexes.built.at("Person")), 2u);

  // A type answered from the file becomes stale instead.
  fixtures::FixtureDir dir;
  fixtures::IdIndicesFile file;
  fixtures::IdIndexFileEntry entry;
  entry.type_key = InternedKey::of("City").value();
  entry.integer_pairs = {{3, 10}};
  file.entries = {entry};
  dir.write("id_indices.bin", fixtures::encode_id_indices(file));
  ASSERT_TRUE(graph->interner.intern("City").has_value());
  ASSERT_TRUE(attach_id_index_file(*graph, dir.path()).has_value());
  GeneralIdBody city;
  city.emplace(Value::int64(4), 0);
  // The file is not changed, so the whole type is marked stale. From then on has_id_index denies
  // an index for City, even for id 3, which the write did not touch.
  id_index_record_changes(graph->id_indexes, "City", std::move(city));
  EXPECT_TRUE(graph->id_indexes.stale_types.contains("City"));
  EXPECT_FALSE(has_id_index(graph->id_indexes, "City"));
  // A type with neither needs nothing.
  GeneralIdBody other;
  other.emplace(Value::int64(4), 0);
  // Nothing exists that could be outdated, and an index built later would read the nodes as they
  // then are.
  id_index_record_changes(graph->id_indexes, "Robot", std::move(other));
  EXPECT_FALSE(graph->id_indexes.stale_types.contains("Robot"));
  EXPECT_EQ(graph->id_indexes.built.count("Robot"), 0u);
}

}  // namespace
}  // namespace id_lookup_tests
}  // namespace tarnel::engine
