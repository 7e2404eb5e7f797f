/*
 * Covers the position-addressed inputs of retrieval: node lists kept flat, in chunks or as raw
 * bytes, and the sources built over them or over existing rows. The tests read each list form by
 * position and search it by node, then compare lists taken from a type index with the index's own
 * lookup. Sources must turn a position into a row, borrow rows without copying, and report a
 * position past the end as an error. The last tests deal with a list's identity, made of storage
 * addresses and weak references to the owners.
 */
#include "engine/graph/cypher/exec/retrieval/retrieval_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {
namespace retrieval_source_tests {
namespace {

NodeChunk chunk(std::vector<std::uint32_t> nodes) {
  return std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes));
}

// Every node of the list, read position by position.
std::vector<std::uint32_t> read_positions(const PopulationNodes& nodes) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t p = 0; p < nodes.size(); ++p) {
    const std::optional<std::uint32_t> node = nodes.at(p);
    EXPECT_TRUE(node.has_value()) << p;
    if (node) out.push_back(*node);
  }
  // One past the last position must give no node instead of reading beyond the storage; for an
  // empty list this is position 0.
  EXPECT_FALSE(nodes.at(nodes.size()).has_value());
  return out;
}

std::vector<std::byte> u32_bytes(const std::vector<std::uint32_t>& values, std::size_t extra) {
  std::vector<std::byte> bytes;
  for (const std::uint32_t v : values) {
    // Writes each value lowest byte first: 70000 is 0x00011170 and becomes 70 11 01 00. The
    // `extra` filler bytes that follow are nonzero, so reading them as part of a node would show
    // up as a wrong value.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::byte((v >> shift) & 0xff));
  }
  bytes.insert(bytes.end(), extra, std::byte{0x7f});
  return bytes;
}

TEST(PopulationNodes, ReadsEveryFormByPosition) {
  const std::vector<std::uint32_t> flat = {3, 5, 8};
  // The null entry stands for a missing chunk and counts as zero nodes. With sizes 2, 0, none and
  // 5, position 2 passes over two entries and lands on node 6.
  const std::vector<NodeChunk> chunks = {chunk({1, 4}), chunk({}), nullptr,
                                         chunk({6, 7, 9, 11, 12})};
  // Two stray bytes after the last whole u32 are not a position.
  const std::vector<std::byte> bytes = u32_bytes({2, 70000, 4000000000u}, 2);
  struct Case {
    std::string name;
    PopulationNodes nodes;
    std::vector<std::uint32_t> expected;
  };
  // The lists view the vectors declared above, which therefore have to stay alive until the loop
  // ends. 4000000000 does not fit a signed 32-bit integer, so it also checks that mapped values
  // are read as unsigned.
  const std::vector<Case> cases = {
      {"flat", PopulationNodes::flat(flat), flat},
      {"empty", PopulationNodes::flat({}), {}},
      {"chunked, with empty and missing chunks",
       PopulationNodes::chunked(chunks),
       {1, 4, 6, 7, 9, 11, 12}},
      {"mapped", PopulationNodes::mapped(bytes), {2, 70000, 4000000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.nodes.size(), c.expected.size());
    EXPECT_EQ(read_positions(c.nodes), c.expected);
    // The type index's list type walks the same nodes.
    EXPECT_EQ(node_list_to_vec(c.nodes.list()), c.expected);
  }
}

TEST(PopulationNodes, FollowsTheTypeIndexLookup) {
  TypeIndex index;
  index.live["One"] = {chunk({0, 2, 5})};
  index.live["Three"] = {chunk({1, 3}), chunk({}), chunk({4, 6, 9})};
  index.live["Empty"] = {};
  // "Gone" is present only in the removed set and "Unknown" in neither place, while "Empty" is
  // live with no chunks. What each should give is taken from type_index_lookup, not spelled out
  // here.
  index.removed.insert("Gone");
  for (const std::string type : {"One", "Three", "Empty", "Gone", "Unknown"}) {
    SCOPED_TRACE(type);
    const std::optional<TypeNodeList> expected = type_index_lookup(index, type);
    const std::optional<PopulationNodes> nodes = population_nodes_of_type(index, type);
    // Both lookups must agree on presence before either result is dereferenced. Agreeing that a
    // type is absent is a pass, so the loop then moves on.
    ASSERT_EQ(nodes.has_value(), expected.has_value());
    if (!nodes) continue;
    EXPECT_EQ(nodes->list().form(), expected->form());
    EXPECT_EQ(read_positions(*nodes), node_list_to_vec(*expected));
  }
}

TEST(RetrievalSource, PopulationPositionsBecomeRowsOfTheVariable) {
  // Chunks of 2, 0 and 5 nodes: position 2 is the first node of the third chunk.
  const std::vector<NodeChunk> chunks = {chunk({10, 11}), chunk({}), chunk({20, 21, 22, 23, 24})};
  const RetrievalSource source = RetrievalSource::population("n", PopulationNodes::chunked(chunks));
  EXPECT_EQ(population_len(source), 7u);
  // Position 6 skips the 2 nodes of the first chunk and none of the second, leaving offset 4 in
  // the third, which is node 24.
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> cases = {
      {0, 10}, {1, 11}, {2, 20}, {3, 21}, {6, 24}};
  for (const auto& [position, node] : cases) {
    SCOPED_TRACE(position);
    auto row = retrieval_row_at(source, position);
    ASSERT_TRUE(row.has_value());
    const ResultRow& r = row->get();
    ASSERT_EQ(r.node_bindings.size(), 1u);
    EXPECT_EQ(r.node_bindings.front().first, "n");
    EXPECT_EQ(r.node_bindings.front().second, node);
    EXPECT_TRUE(r.edge_bindings.empty());
    EXPECT_TRUE(r.path_bindings.empty());
    EXPECT_TRUE(r.projected.empty());
  }
}

TEST(RetrievalSource, RowsAreBorrowedNotCopied) {
  std::vector<ResultRow> rows(3);
  for (std::uint32_t i = 0; i < 3; ++i) bindings_insert_node(rows[i].node_bindings, "m", 40 + i);
  const RetrievalSource source = RetrievalSource::rows(rows);
  EXPECT_EQ(population_len(source), 3u);
  for (std::uint64_t p = 0; p < 3; ++p) {
    auto row = retrieval_row_at(source, p);
    ASSERT_TRUE(row.has_value());
    // Comparing addresses, not contents, is what shows that no copy was made. The rows must
    // therefore outlive the source and whatever is obtained from it.
    EXPECT_EQ(&row->get(), &rows[p]);
  }
}

TEST(RetrievalSource, APositionOutsideTheSourceIsAnInternalError) {
  std::vector<ResultRow> rows(2);
  const std::vector<std::uint32_t> nodes = {1, 2, 3};
  const std::vector<std::pair<std::string, RetrievalSource>> cases = {
      {"rows", RetrievalSource::rows(rows)},
      {"empty rows", RetrievalSource::rows({})},
      {"population", RetrievalSource::population("n", PopulationNodes::flat(nodes))},
  };
  for (const auto& [name, source] : cases) {
    SCOPED_TRACE(name);
    // The length is the first invalid position: 2 for the rows, 0 for the empty source and 3 for
    // the population. Each must come back as an Internal error value with the same message.
    auto row = retrieval_row_at(source, population_len(source));
    ASSERT_FALSE(row.has_value());
    const auto* internal = row.error().as<EngineError::Internal>();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->message, "validated retrieval position");
  }
}

TEST(PopulationNodes, FindsEachNodesPositionInEveryForm) {
  const std::vector<std::uint32_t> flat = {3, 5, 8};
  const std::vector<NodeChunk> chunks = {chunk({1, 4}), chunk({}), nullptr,
                                         chunk({6, 7, 9, 11, 12})};
  const std::vector<std::byte> bytes = u32_bytes({2, 70000, 4000000000u}, 2);
  struct Case {
    std::string name;
    PopulationNodes nodes;
  };
  const std::vector<Case> cases = {
      {"flat", PopulationNodes::flat(flat)},
      {"empty", PopulationNodes::flat({})},
      {"chunked", PopulationNodes::chunked(chunks)},
      {"mapped", PopulationNodes::mapped(bytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> listed = read_positions(c.nodes);
    for (std::uint64_t p = 0; p < listed.size(); ++p) {
      // position_of has to invert at(): in the chunked list node 6 is found at position 2, counted
      // across the whole list and not within its chunk. The empty list skips this loop and is
      // tested only with absent nodes.
      EXPECT_EQ(c.nodes.position_of(listed[p]), std::optional<std::uint64_t>(p));
    }
    // The candidates fall before the first node, into gaps (10 lies between 9 and 11), next to a
    // stored value (69999) and past the end. Some are present in one of the forms, such as 2 in
    // the mapped list, and are skipped there.
    for (const std::uint32_t absent : {0u, 2u, 10u, 13u, 69999u, 4000000001u}) {
      if (std::find(listed.begin(), listed.end(), absent) != listed.end()) continue;
      EXPECT_FALSE(c.nodes.position_of(absent).has_value()) << absent;
    }
  }
}

TEST(PopulationNodes, NamesItselfOnlyWhileItsStorageIsPinned) {
  const NodeChunk owner = chunk({3, 5, 8});
  const std::vector<NodeChunk> chunks = {chunk({1, 4}), nullptr, chunk({6})};
  const auto mapped = std::make_shared<const std::vector<std::byte>>(u32_bytes({2, 7}, 0));

  // Passing only the data leaves nothing to hold a weak reference to, so the list offers no
  // identity even though its storage is alive here.
  EXPECT_FALSE(PopulationNodes::flat(*owner).identity().has_value());
  EXPECT_FALSE(PopulationNodes::mapped(*mapped).identity().has_value());

  const std::optional<PopulationNodes::Identity> flat =
      PopulationNodes::flat(*owner, owner).identity();
  ASSERT_TRUE(flat.has_value());
  // The identity lists the owner's address and then the address of the first element. The second
  // entry is what separates two views into the same owner.
  EXPECT_EQ(flat->storage, (std::vector<const void*>{owner.get(), owner->data()}));
  ASSERT_EQ(flat->pins.size(), 1u);
  EXPECT_EQ(flat->pins[0].lock().get(), static_cast<const void*>(owner.get()));

  const std::optional<PopulationNodes::Identity> in_file =
      PopulationNodes::mapped(*mapped, mapped).identity();
  ASSERT_TRUE(in_file.has_value());
  EXPECT_EQ(in_file->storage, (std::vector<const void*>{mapped.get(), mapped->data()}));

  const std::optional<PopulationNodes::Identity> run = PopulationNodes::chunked(chunks).identity();
  ASSERT_TRUE(run.has_value());
  // The missing chunk keeps its place as a null address but has nothing to pin, which gives three
  // storage entries and only two pins.
  EXPECT_EQ(run->storage, (std::vector<const void*>{chunks[0].get(), nullptr, chunks[2].get()}));
  EXPECT_EQ(run->pins.size(), 2u);

  // A slice of the same chunk is another list, with another name.
  const std::optional<PopulationNodes::Identity> slice =
      PopulationNodes::flat(std::span<const std::uint32_t>(*owner).subspan(1), owner).identity();
  ASSERT_TRUE(slice.has_value());
  EXPECT_NE(slice->storage, flat->storage);
}

TEST(PopulationNodes, TakesTheTypeIndexsHoldersAsOwners) {
  TypeIndex index;
  index.live["One"] = {chunk({1, 2})};
  index.live["Two"] = {chunk({3}), chunk({4})};
  for (const std::string type : {"One", "Two"}) {
    SCOPED_TRACE(type);
    const std::optional<PopulationNodes> nodes = population_nodes_of_type(index, type);
    ASSERT_TRUE(nodes.has_value());
    const std::optional<PopulationNodes::Identity> identity = nodes->identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_FALSE(identity->pins.empty());
    // The index still holds its chunks here, so every pin must be live. An expired one would mean
    // the list had taken a temporary as its owner instead of the index's own holder.
    for (const auto& pin : identity->pins) EXPECT_FALSE(pin.expired());
  }
}

}  // namespace
}  // namespace retrieval_source_tests
}  // namespace tarnel::engine::cypher
