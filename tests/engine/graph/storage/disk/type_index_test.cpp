/*
 * Checks how a type index answers when a type may be held in memory, marked as removed or stored
 * in a mapped file. Lookups are tested for that order of precedence, and the name listing for the
 * order in which it walks the two sources. The remaining tests cover the node lists that lookups
 * return: their form, iteration, search and copying, including empty and null chunks. The mapped
 * data comes from a small file holding Person {4, 9} and Place {1}, which a helper writes and
 * loads.
 */
#include "engine/graph/storage/disk/type_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine {
namespace type_index_tests {
namespace {

using fixtures::entry;

// Chunks are shared and constant, so an index or list holding one can't change its nodes through
// it.
NodeChunk chunk(std::vector<std::uint32_t> v) {
  return std::make_shared<const std::vector<std::uint32_t>>(std::move(v));
}

std::shared_ptr<const disk::MappedTypeIndex> mapped_index(const fixtures::FixtureDir& dir) {
  fixtures::TypeIndicesFile f;
  f.entries = {entry(1, {4, 9}), entry(2, {1})};
  dir.write("type_indices.bin", fixtures::encode_type_indices(f));
  auto r = disk::load_type_indices(dir.path(), [](std::uint64_t key) {
    return std::optional<std::string>(key == 1 ? "Person" : "Place");
  });
  EXPECT_TRUE(r.has_value() && r->has_value());
  // Returns the shared mapped part without the index around it, leaving each test to fill in live
  // and removed types itself.
  return type_index_over_mapped(std::move(**r)).mapped;
}

TEST(TypeIndex, LooksUpLiveThenRemovedThenMapped) {
  fixtures::FixtureDir dir;
  TypeIndex index;
  index.mapped = mapped_index(dir);
  index.live["City"] = {chunk({3, 5})};
  index.live["Place"] = {chunk({7})};
  // Place is now live, removed and in the file at once. Its answer must be {7} from memory, not
  // {1} from the file and not nothing.
  index.removed.insert("Place");
  index.removed.insert("Person");

  struct Case {
    std::string name;
    bool contains;
    std::optional<std::vector<std::uint32_t>> nodes;
  };
  const std::vector<Case> cases = {
      {"City", true, std::vector<std::uint32_t>{3, 5}},
      {"Place", true, std::vector<std::uint32_t>{7}},  // live beats removed
      {"Person", false, std::nullopt},                 // removed hides the file
      {"Nothing", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Membership and lookup are separate calls that have to agree, so both are asked about each
    // name.
    EXPECT_EQ(type_index_contains(index, c.name), c.contains);
    auto list = type_index_lookup(index, c.name);
    ASSERT_EQ(list.has_value(), c.nodes.has_value());
    if (list) {
      EXPECT_EQ(node_list_to_vec(*list), *c.nodes);
    }
  }
  // Removal is a mark laid over the mapped data, so clearing the set brings Person back without
  // loading the file again.
  index.removed.clear();
  auto person = type_index_lookup(index, "Person");
  ASSERT_TRUE(person.has_value());
  EXPECT_EQ(person->form(), TypeNodeList::Form::Mapped);
  EXPECT_EQ(node_list_to_vec(*person), (std::vector<std::uint32_t>{4, 9}));
  EXPECT_TRUE(type_index_contains(index, "Person"));
}

// A type with no chunks is still a known type: the lookup succeeds and gives a list of size zero,
// whose begin already equals the end.
TEST(TypeIndex, LiveEntryWithoutChunksIsAnEmptyChunkedList) {
  TypeIndex index;
  index.live["Empty"] = {};
  auto list = type_index_lookup(index, "Empty");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->form(), TypeNodeList::Form::Chunked);
  EXPECT_EQ(list->size(), 0u);
  EXPECT_TRUE(list->begin() == std::default_sentinel);
}

TEST(TypeIndex, ChunkedListsIterateInOrderWithExactRemainingCounts) {
  TypeIndex index;
  // The empty second chunk has to be stepped over without yielding a node or changing the count.
  // The sizes 2, 0, 1 and 3 give the total of 6.
  index.live["T"] = {chunk({1, 2}), chunk({}), chunk({8}), chunk({10, 11, 12})};
  auto list = type_index_lookup(index, "T");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->form(), TypeNodeList::Form::Chunked);
  EXPECT_EQ(list->size(), 6u);
  std::vector<std::uint64_t> remaining;
  std::vector<std::uint32_t> seen;
  for (auto it = list->begin(); it != std::default_sentinel; ++it) {
    // The count is read before moving on and includes the current node, so it starts at 6 and is 1
    // on the last node.
    remaining.push_back(it.remaining());
    seen.push_back(*it);
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 8, 10, 11, 12}));
  EXPECT_EQ(remaining, (std::vector<std::uint64_t>{6, 5, 4, 3, 2, 1}));
}

TEST(TypeIndex, TypeNamesListLiveThenMapped) {
  fixtures::FixtureDir dir;
  TypeIndex index;
  index.mapped = mapped_index(dir);
  index.live["Person"] = {chunk({1})};
  auto names = collect_node_type_names(index);
  // Person is both live and in the file and is listed twice: the listing doesn't merge the two
  // sources, so a caller that needs distinct names has to drop repeats.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Person");
  // The order of names from the file is not relied on, hence the sort, but the live name must come
  // first.
  std::vector<std::string_view> rest(names.begin() + 1, names.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string_view>{"Person", "Place"}));
}

TEST(TypeIndex, NodeListsAreSearchedAndCopiedInEveryForm) {
  fixtures::FixtureDir dir;
  TypeIndex index;
  index.mapped = mapped_index(dir);
  // The last node is the largest 32-bit value, and its neighbour 4294967294 is among the absent
  // ones, which tests the search at the top of the range.
  const std::vector<std::uint32_t> flat = {2, 5, 9, 4294967295u};
  // An empty chunk and a null one sit in the middle. Both must count as holding no nodes, in
  // searching as well as in copying.
  const std::vector<NodeChunk> chunks = {chunk({1, 3}), chunk({}), nullptr, chunk({8, 12, 20})};
  auto person = type_index_lookup(index, "Person");
  ASSERT_TRUE(person.has_value());

  struct Case {
    std::string name;
    TypeNodeList list;
    std::vector<std::uint32_t> present;
    std::vector<std::uint32_t> absent;
  };
  // The absent values lie before, between and after the stored ones. In the chunked case 4 and 7
  // fall between the last node of one filled chunk and the first of the next.
  const std::vector<Case> cases = {
      {"flat", TypeNodeList::flat(flat), {2, 5, 9, 4294967295u}, {0, 3, 6, 10, 4294967294u}},
      {"empty flat", TypeNodeList::flat({}), {}, {0, 1}},
      {"mapped", *person, {4, 9}, {0, 3, 5, 8, 10}},
      {"chunked", TypeNodeList::chunked(chunks), {1, 3, 8, 12, 20}, {0, 2, 4, 7, 11, 13, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint32_t node : c.present)
      EXPECT_TRUE(node_list_contains(c.list, node)) << node;
    for (const std::uint32_t node : c.absent)
      EXPECT_FALSE(node_list_contains(c.list, node)) << node;
    // Each case's present nodes are the whole list, in order.
    EXPECT_EQ(node_list_to_vec(c.list), c.present);
    // The bulk copy writes exactly the list's size, at the place it is given.
    std::vector<std::uint32_t> out(c.present.size() + 2, 7);
    // The buffer has one spare slot at each end, filled with 7, a value found in none of the
    // lists. For the five chunked nodes it has seven slots, and slots 1 to 5 are to be written.
    node_list_copy_to(c.list, out.data() + 1);
    // If either spare slot has changed, the copy wrote outside its range.
    EXPECT_EQ(out.front(), 7u);
    EXPECT_EQ(out.back(), 7u);
    EXPECT_TRUE(std::equal(c.present.begin(), c.present.end(), out.begin() + 1));
  }
}

}  // namespace
}  // namespace type_index_tests
}  // namespace tarnel::engine
