// Stored arrays read in stretches through a buffer: the elements of the mapping whatever the
// order of the requests, from the buffer where a stretch holds them; and the in-lists and peers of
// a directory large enough for many stretches, read from the files on the first read after
// opening and through the mappings after it, equal to the walk's.

#include "engine/graph/algorithms/stored_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/edge_lists.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::algorithms {
namespace stored_reader_tests {
namespace {

using algorithm_test::Lists;
using algorithm_test::plain;
using algorithm_test::walked;

constexpr std::uint64_t kValues = 1000;

std::uint64_t value_at(std::uint64_t i) { return i * 3 + 1; }

// A file of kValues words, opened as a graph array.
struct WordFile {
  fixtures::FixtureDir dir;
  MmapOrVec<std::uint64_t> array;

  WordFile() {
    std::string bytes;
    for (std::uint64_t i = 0; i < kValues; ++i) {
      const std::uint64_t v = value_at(i);
      bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    auto opened = MmapOrVec<std::uint64_t>::open(dir.write("words.bin", bytes).string(), kValues);
    EXPECT_TRUE(opened.has_value());
    if (opened) array = std::move(*opened);
  }
};

bool within(std::span<const std::uint64_t> part, std::span<const std::uint64_t> whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void expect_values(std::span<const std::uint64_t> got, std::uint64_t begin, std::uint64_t end) {
  ASSERT_EQ(got.size(), end - begin);
  for (std::uint64_t i = begin; i < end; ++i) ASSERT_EQ(got[i - begin], value_at(i)) << i;
}

TEST(StoredReader, StretchesFromTheFileHoldTheMappedElements) {
  WordFile file;
  std::vector<std::uint64_t> buffer(64);
  StoredReader<std::uint64_t> reader(file.array, buffer);
  EXPECT_EQ(reader.size(), kValues);
  // Ascending pairs, as the offsets are read: each from the buffer, never from the mapping.
  for (std::uint64_t i = 0; i + 2 <= kValues; i += 7) {
    const std::span<const std::uint64_t> got = reader.range(i, i + 2);
    expect_values(got, i, i + 2);
    EXPECT_TRUE(within(got, buffer)) << i;
  }
  // Back to the start, and across a stretch's end.
  expect_values(reader.range(3, 40), 3, 40);
  EXPECT_TRUE(within(reader.range(3, 40), buffer));
  expect_values(reader.range(60, 100), 60, 100);
  // Longer than the buffer: read through the mapping.
  const std::span<const std::uint64_t> long_range = reader.range(100, 300);
  expect_values(long_range, 100, 300);
  EXPECT_FALSE(within(long_range, buffer));
  // In stretches of at most the buffer, together the range.
  StoredReader<std::uint64_t> passing(file.array, buffer);
  std::vector<std::uint64_t> joined;
  std::size_t stretches = 0;
  passing.each(5, 905, [&](std::span<const std::uint64_t> stretch) {
    EXPECT_LE(stretch.size(), buffer.size());
    EXPECT_TRUE(within(stretch, buffer));
    joined.insert(joined.end(), stretch.begin(), stretch.end());
    ++stretches;
  });
  expect_values(joined, 5, 905);
  EXPECT_EQ(stretches, (900 + 63) / 64);
  passing.each(7, 7, [](std::span<const std::uint64_t>) { ADD_FAILURE() << "empty range"; });
  expect_values(passing.range(kValues, kValues), kValues, kValues);
}

TEST(StoredReader, AnyOrderGivesTheElementsAndALimitShortensTheStretches) {
  WordFile file;
  std::vector<std::uint64_t> buffer(32);
  {
    // Descending, then jumping about: long past the reading budget of four passes.
    StoredReader<std::uint64_t> reader(file.array, buffer);
    for (std::uint64_t i = kValues - 1; i-- > 0;) expect_values(reader.range(i, i + 1), i, i + 1);
    for (std::uint64_t k = 0; k < 5000; ++k) {
      const std::uint64_t i = (k * 7919) % (kValues - 3);
      expect_values(reader.range(i, i + 3), i, i + 3);
    }
  }
  {
    // A request past the limit is served whole; the stretch stops at the limit otherwise.
    StoredReader<std::uint64_t> reader(file.array, buffer);
    reader.limit_to(110);
    expect_values(reader.range(100, 102), 100, 102);
    const std::span<const std::uint64_t> after = reader.range(105, 125);
    expect_values(after, 105, 125);
    EXPECT_TRUE(within(after, buffer));
  }
  {
    // Without a buffer, or over an array in memory: the mapping or the memory itself.
    StoredReader<std::uint64_t> unbuffered(file.array, {});
    const std::span<const std::uint64_t> got = unbuffered.range(10, 20);
    expect_values(got, 10, 20);
    EXPECT_EQ(got.data(), file.array.as_slice().data() + 10);
    std::vector<std::uint64_t> values(kValues);
    for (std::uint64_t i = 0; i < kValues; ++i) values[i] = value_at(i);
    const MmapOrVec<std::uint64_t> held(values);
    StoredReader<std::uint64_t> in_memory(held, buffer);
    EXPECT_EQ(in_memory.range(4, 9).data(), held.as_slice().data() + 4);
  }
}

TEST(StoredReader, AnArrayWrittenThroughItsMappingIsReadThere) {
  WordFile file;
  file.array.set(50, 7);
  std::vector<std::uint64_t> buffer(64);
  StoredReader<std::uint64_t> reader(file.array, buffer);
  const std::span<const std::uint64_t> got = reader.range(49, 52);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], value_at(49));
  EXPECT_EQ(got[1], 7u);
  EXPECT_EQ(got[2], value_at(51));
}

// A directory of `kNodes` nodes whose node 0 has more incoming entries than a reader's buffer
// holds, and whose offsets fill more than one stretch: three types, sorted per list, parallel
// edges and self-loops.
constexpr std::uint32_t kNodes = 20000;
constexpr std::uint32_t kEdges = 60000;

struct LargeDisk {
  fixtures::FixtureDir dir;
  DirGraph graph{new_graph()};

  LargeDisk() {
    std::vector<fixtures::SlotRecord> slots;
    for (std::uint32_t i = 0; i < kNodes; ++i) slots.push_back({testing::kTypeA, i, 1});
    std::vector<fixtures::CsrEdge> edges;
    std::uint64_t state = 12345;
    const auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<std::uint32_t>(state >> 33);
    };
    for (std::uint32_t e = 0; e < kEdges; ++e) {
      const std::uint32_t source = next() % kNodes;
      const std::uint32_t pick = next() % 10;
      const std::uint32_t target = pick < 3 ? 0 : pick == 3 ? source : next() % kNodes;
      edges.push_back({source, target, 5 + 2 * (next() % 3)});
    }
    const fixtures::CsrArrays arrays = fixtures::build_csr(slots, edges, true);
    fixtures::write_csr_files(dir.path(), arrays);
    auto loaded = load_disk_csr(dir.path(), testing::counts_of(arrays), dir.path() / "cache");
    EXPECT_TRUE(loaded.has_value());
    auto disk = std::make_unique<DiskGraph>();
    disk->arrays = std::move(*loaded);
    disk->directory = dir.path();
    disk->next_edge_idx = kEdges;
    disk->csr_sorted_by_type = true;
    disk->has_tombstones = false;
    disk->node_count = kNodes;
    disk->edge_count = kEdges;
    graph.backend = GraphBackend::disk(std::move(disk));
  }
  DiskGraph& disk() { return const_cast<DiskGraph&>(*backend_disk_graph(graph.backend)); }
};

// Each scoped node's visited peers, in visiting order, or none when nothing qualified.
std::optional<std::vector<std::vector<std::uint32_t>>> visited(const DirGraph& graph,
                                                               std::span<const std::uint32_t> local,
                                                               std::span<const std::uint32_t> nodes,
                                                               const ConnectionTypeKeys* keys) {
  std::vector<std::vector<std::uint32_t>> peers(nodes.size());
  if (!visit_stored_in_peers(graph, local, nodes, keys,
                             [&](std::uint32_t v, std::span<const std::uint32_t> at) {
                               peers[v].assign(at.begin(), at.end());
                               std::ranges::sort(peers[v]);
                             })) {
    return std::nullopt;
  }
  return peers;
}

std::vector<std::vector<std::uint32_t>> peers_of(const Lists& lists) {
  std::vector<std::vector<std::uint32_t>> peers(lists.out_degree.size());
  for (std::size_t v = 0; v < peers.size(); ++v) {
    peers[v].assign(lists.entries.begin() + static_cast<std::ptrdiff_t>(lists.offsets[v]),
                    lists.entries.begin() + static_cast<std::ptrdiff_t>(lists.offsets[v + 1]));
    std::ranges::sort(peers[v]);
  }
  return peers;
}

TEST(StoredInLists, ManyStretchesFromTheFilesAndThroughTheMappingsGiveTheWalksLists) {
  LargeDisk large;
  DiskGraph& disk = large.disk();
  ASSERT_TRUE(disk.arrays.in_edges.is_file_backed());
  ASSERT_TRUE(disk.arrays.peer_count_entries.is_file_backed());
  ASSERT_GT(disk.arrays.in_offsets.get(1) - disk.arrays.in_offsets.get(0), kStoredReaderElements);
  std::vector<std::uint32_t> all(kNodes);
  std::vector<std::uint32_t> every_third;
  std::vector<std::uint32_t> descending;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    all[i] = i;
    if (i % 3 == 0) every_third.push_back(i);
    descending.push_back(kNodes - 1 - i);
  }
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  const ConnectionTypeKeys t5_and_9 = {InternedKey(9), InternedKey(5)};
  for (const auto* scope : {&all, &every_third, &descending}) {
    const LargeVector<std::uint32_t> local = local_index_map(large.graph, *scope);
    for (const ConnectionTypeKeys* keys :
         {static_cast<const ConnectionTypeKeys*>(nullptr), &t7, &t5_and_9}) {
      const Lists walk = *walked(large.graph, local, scope->size(), keys);
      for (const bool pooled : {false, true}) {
        for (const bool first : {true, false}) {
          SCOPED_TRACE(::testing::Message() << scope->size() << " nodes, keys " << (keys != nullptr)
                                            << ", pooled " << pooled << ", first read " << first);
          disk.in_lists_read = first ? 0 : 1;
          const std::optional<EdgeLists> read =
              stored_in_lists(large.graph, local, *scope, keys, pooled);
          ASSERT_TRUE(read.has_value());
          EXPECT_EQ(plain(*read), walk);
          EXPECT_EQ(disk.in_lists_read, 1);
          disk.in_lists_read = first ? 0 : 1;
          const auto peers = visited(large.graph, local, *scope, keys);
          ASSERT_TRUE(peers.has_value());
          EXPECT_EQ(*peers, peers_of(walk));
        }
      }
    }
  }
}

TEST(StoredInLists, FirstReadsKeepTheFallBacks) {
  LargeDisk large;
  DiskGraph& disk = large.disk();
  const std::vector<std::uint32_t> nodes = {0, 1, 2, 3, 4};
  const LargeVector<std::uint32_t> local = local_index_map(large.graph, nodes);
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  // Counts that miss an entry of a scoped node: the types are read instead, or no peers.
  std::vector<std::uint32_t> pairs(disk.arrays.peer_count_entries.as_slice().begin(),
                                   disk.arrays.peer_count_entries.as_slice().end());
  ASSERT_GE(pairs.size(), 2u);
  ASSERT_LT(pairs[0], 5u);
  ++pairs[1];
  MmapOrVec<std::uint32_t> kept = std::move(disk.arrays.peer_count_entries);
  disk.arrays.peer_count_entries = MmapOrVec<std::uint32_t>(pairs);
  disk.in_lists_read = 0;
  const std::optional<EdgeLists> read = stored_in_lists(large.graph, local, nodes, &t7, false);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(plain(*read), *walked(large.graph, local, nodes.size(), &t7));
  disk.in_lists_read = 0;
  EXPECT_FALSE(visited(large.graph, local, nodes, &t7).has_value());
  disk.arrays.peer_count_entries = std::move(kept);
  // An edge appended: nothing read, from the files or otherwise.
  testing::append_edge(disk, 3, 0, 7);
  disk.in_lists_read = 0;
  EXPECT_FALSE(stored_in_lists(large.graph, local, nodes, &t7, false).has_value());
  EXPECT_FALSE(visited(large.graph, local, nodes, nullptr).has_value());
}

}  // namespace
}  // namespace stored_reader_tests
}  // namespace tarnel::engine::algorithms
