// The declared indexes of a disk-graph directory: left pending by the load, each built on its first
// lookup, kept, and answering as a walk over the type's nodes would.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/graph/core/declared_index_builds.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/io/directory/dir_loader.h"
#include "engine/graph/io/index_rebuild.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::engine {
namespace declared_indexes_on_use_test {
namespace {

using fixtures::DirGraphFixture;
using fixtures::FixtureDir;
using fixtures::SegmentBuilder;
using Nodes = std::vector<std::uint32_t>;

// Six items on shelves, with sizes; one item has no shelf, one no size.
struct Item {
  // An empty optional means that the row has no value for the property, which is different from an
  // empty text or a zero.
  std::optional<std::string> shelf;
  std::optional<std::int64_t> size;
};
// The position here serves as node number, row number and id at once. Shelf A is on rows 0, 2 and
// 5, and size 7 on rows 0 and 5, so the composite lookup has a near miss in row 2.
const std::vector<Item> kItems = {
    {"A", 7}, {"B", 3}, {"A", 3}, {std::nullopt, 9}, {"C", std::nullopt}, {"A", 7}};

// Items take nodes 0 to 5 and the single Shelf node follows as 6. The metadata text is passed
// through unchanged, so the caller decides which indexes are declared.
DirGraphFixture shop(const std::string& metadata) {
  DirGraphFixture g;
  for (std::size_t i = 0; i < kItems.size(); ++i) g.nodes.push_back({"Item"});
  g.nodes.push_back({"Shelf"});
  // The 6 is the Shelf node, equal to kItems.size(); it has to move if items are added.
  g.edges = {{0, 6, "ON"}};
  g.rows_per_type = true;
  g.sorted_by_type = true;
  g.raw_type_indices = true;
  g.extra_names = {"name", "shelf", "size"};
  g.metadata_json = metadata;
  std::vector<std::optional<std::string>> names, shelves;
  std::vector<std::optional<std::int64_t>> sizes, ids;
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    names.push_back("item" + std::to_string(i));
    shelves.push_back(kItems[i].shelf);
    sizes.push_back(kItems[i].size);
    ids.push_back(static_cast<std::int64_t>(i));
  }
  SegmentBuilder columns;
  columns.type("Item", static_cast<std::uint32_t>(kItems.size()))
      .int_ids(ids)
      .titles(names)
      .string_property("name", names)
      .string_property("shelf", shelves)
      .int_property("size", sizes);
  columns.type("Shelf", 1).int_ids({0}).titles({"A"}).string_property("name", {"A"});
  // Data and metadata must come from the same builder, because the metadata locates its regions
  // inside these bytes.
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.bin.zst"] = fixtures::columns_meta_bin_zst(columns.metas());
  return g;
}

// The composite key lists size before shelf while the tests ask for shelf first, so lookups must
// not depend on the order. The name property has a type but appears in no index list, which makes
// it the undeclared case.
const std::string kDeclared =
    R"({"property_index_keys":[["Item","shelf"]],)"
    R"("composite_index_keys":[["Item",["size","shelf"]]],)"
    R"("range_index_keys":[["Item","size"]],)"
    R"("node_type_metadata":{"Item":{"name":"string","shelf":"string","size":"int64"},)"
    R"("Shelf":{"name":"string"}}})";

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed load it
// returns null, so each caller asserts the pointer before using it.
std::shared_ptr<DirGraph> load_shop(const FixtureDir& dir, const std::string& metadata) {
  fixtures::write_dir_graph(dir.path() / "shop", shop(metadata));
  auto loaded = load_disk_graph_dir(dir.path() / "shop");
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
  return loaded ? *loaded : nullptr;
}

// The Item nodes (in node-list order) whose row passes `keep`, as a walk finds them.
template <class Keep>
Nodes walk(const DirGraph& graph, Keep keep) {
  Nodes out;
  const auto list = type_index_lookup(graph.type_index, "Item");
  if (!list) return out;
  const Nodes nodes = node_list_to_vec(*list);
  // Looks up kItems by position in the node list, so this holds only for Item nodes stored in the
  // order shop() added them.
  for (std::size_t row = 0; row < nodes.size(); ++row) {
    if (keep(kItems[row])) out.push_back(nodes[row]);
  }
  return out;
}

// A range lookup need not answer in node order, so its result is sorted before being compared with
// a walk.
Nodes sorted(Nodes nodes) {
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// A graph without the on-use store also reports 0, so a zero means "nothing built yet" only
// alongside builds_indexes_on_use().
std::uint64_t builds(const DirGraph& graph) {
  return graph.indexes.on_use ? graph.indexes.on_use->builds.load() : 0;
}

TEST(DeclaredIndexesOnUse, AreLeftPendingByTheLoadAndServedOnlyWhenDeclared) {
  FixtureDir dir;
  auto graph = load_shop(dir, kDeclared);
  ASSERT_TRUE(graph);
  EXPECT_TRUE(graph->indexes.index_rebuild_pending);
  EXPECT_TRUE(graph->indexes.property.empty());
  EXPECT_TRUE(builds_indexes_on_use(*graph));
  EXPECT_EQ(builds(*graph), 0u) << "opening builds nothing";
  // Answered from the declaration alone: the property map is still empty, and the count below
  // stays at 0.
  EXPECT_TRUE(has_property_index(*graph, "Item", "shelf"));
  EXPECT_FALSE(has_property_index(*graph, "Item", "name"));
  EXPECT_EQ(resolve_stored_property_name(*graph, "Item", "shelf"), "shelf");
  // nullopt says that no index can answer, whereas an empty list is an answer with no matches.
  // Callers need to tell the two apart.
  EXPECT_EQ(index_lookup_for_predicate(*graph, "Item", "name", Value::string("item1")),
            std::nullopt);
  // Shelf is declared as a property index but not as a range index, and one kind does not stand in
  // for the other.
  EXPECT_EQ(range_index_lookup(*graph, "Item", "shelf", std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(builds(*graph), 0u) << "an undeclared index is never built";
}

TEST(DeclaredIndexesOnUse, BuildsAPropertyIndexOnItsFirstLookupAndKeepsIt) {
  FixtureDir dir;
  auto graph = load_shop(dir, kDeclared);
  ASSERT_TRUE(graph);
  const struct {
    const char* name;
    Value value;
    std::optional<std::string> shelf;
  } cases[] = {
      {"shelf A", Value::string("A"), "A"},
      {"shelf C", Value::string("C"), "C"},
      {"a shelf no item is on", Value::string("Z"), "Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = index_lookup_for_predicate(*graph, "Item", "shelf", c.value);
    ASSERT_TRUE(hit.has_value());
    // Shelf A yields rows 0, 2 and 5. Shelf Z yields an empty list that still has a value, because
    // the index exists and simply holds no match.
    EXPECT_EQ(*hit, walk(*graph, [&](const Item& item) { return item.shelf == c.shelf; }));
    // The count stays at 1 across different values, since one build covers the whole property.
    EXPECT_EQ(builds(*graph), 1u) << "built once, then kept";
  }
  // Item 3 has no shelf, yet looking up null does not find it; the result is an empty list, not
  // nullopt.
  EXPECT_EQ(index_lookup_for_predicate(*graph, "Item", "shelf", Value::null()), Nodes{})
      << "Null equals nothing";
}

TEST(DeclaredIndexesOnUse, AnswersCompositeAndRangeLookupsAsAWalk) {
  FixtureDir dir;
  auto graph = load_shop(dir, kDeclared);
  ASSERT_TRUE(graph);
  const auto composite = composite_index_lookup(*graph, "Item", {"shelf", "size"},
                                                {Value::string("A"), Value::int64(7)});
  ASSERT_TRUE(composite.has_value());
  // Only rows 0 and 5 pass; row 2 is on shelf A too but has size 3.
  EXPECT_EQ(*composite, walk(*graph, [](const Item& item) {
    return item.shelf == std::optional<std::string>("A") && item.size == 7;
  }));
  // The filter equality holds an integer equal to the same float.
  const auto as_float = composite_index_lookup(*graph, "Item", {"shelf", "size"},
                                               {Value::string("A"), Value::float64(7.0)});
  EXPECT_EQ(as_float, composite);

  // The flag in a bound says whether the bound itself is included. Above 3 and up to 9 keeps rows
  // 0, 3 and 5 with sizes 7, 9 and 7; rows 1 and 2 sit exactly on the excluded bound, and row 4
  // has no size.
  const auto range = range_index_lookup(*graph, "Item", "size", RangeBound{Value::int64(3), false},
                                        RangeBound{Value::int64(9), true});
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(sorted(*range), walk(*graph, [](const Item& item) {
              return item.size && *item.size > 3 && *item.size <= 9;
            }));
  // One build for the composite index and one for the range index; the second composite lookup,
  // with the float, added none.
  EXPECT_EQ(builds(*graph), 2u);
  (void)range_index_lookup(*graph, "Item", "size", std::nullopt, std::nullopt);
  (void)composite_index_lookup(*graph, "Item", {"shelf", "size"},
                               {Value::string("B"), Value::int64(3)});
  EXPECT_EQ(builds(*graph), 2u) << "both kept";
}

TEST(DeclaredIndexesOnUse, ManyReadersShareOneBuild) {
  FixtureDir dir;
  auto graph = load_shop(dir, kDeclared);
  ASSERT_TRUE(graph);
  const Nodes expected =
      walk(*graph, [](const Item& item) { return item.shelf == std::optional<std::string>("A"); });
  constexpr int kReaders = 8;
  // Sized before the threads start, so each reader writes its own slot without a lock and nothing
  // reallocates.
  std::vector<std::optional<Nodes>> answers(kReaders);
  {
    // jthread joins on destruction, so the end of this block guarantees that all answers are
    // written before they are compared.
    std::vector<std::jthread> readers;
    for (int i = 0; i < kReaders; ++i) {
      // i is captured by value because the loop goes on changing it while the threads run.
      readers.emplace_back([&, i] {
        answers[i] = index_lookup_for_predicate(*graph, "Item", "shelf", Value::string("A"));
      });
    }
  }
  for (const auto& answer : answers) EXPECT_EQ(answer, expected);
  // Readers arriving during the build must wait for it or share it; a second build would raise the
  // count even if the answers agreed.
  EXPECT_EQ(builds(*graph), 1u);
}

// Listing a key is not enough: without the on-use store the index is reported as absent, and the
// lookup gives nullopt instead of a misleading empty list.
TEST(DeclaredIndexesOnUse, AGraphWithoutTheStoreServesNothingWhilePending) {
  DirGraph graph = new_graph();
  graph.property_index_keys = {{"Item", "shelf"}};
  normalize_index_key_lists(graph);
  EXPECT_FALSE(builds_indexes_on_use(graph));
  EXPECT_FALSE(has_property_index(graph, "Item", "shelf"));
  EXPECT_EQ(index_lookup_for_predicate(graph, "Item", "shelf", Value::string("A")), std::nullopt);
}

}  // namespace
}  // namespace declared_indexes_on_use_test
}  // namespace tarnel::engine
