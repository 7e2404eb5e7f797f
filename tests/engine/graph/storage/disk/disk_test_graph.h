#pragma once
// A small disk graph for the accessor tests, written as array files and opened the way a
// directory is opened.
//
//   nodes 0..3 live (types A = 10, B = 20), node 4 not live
//   e0: 0→1 t5   e1: 0→2 t7   e2: 0→1 t5   e3: 1→0 t7   e4: 2→2 t5   e5: 3→0 t9

#include <gtest/gtest.h>

#include <memory>

#include "engine/graph/storage/disk/disk_graph.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine::testing {

inline constexpr std::uint64_t kTypeA = 10;
inline constexpr std::uint64_t kTypeB = 20;

// A node record of the given type and nothing else, for in-memory graphs beside the disk one.
inline NodeRecord typed_node_record(std::uint64_t type) {
  NodeRecord r;
  r.node_type = InternedKey(type);
  return r;
}

inline fixtures::CsrArrays small_csr(bool sorted) {
  return fixtures::build_csr(
      {{kTypeA, 0, 1}, {kTypeA, 1, 1}, {kTypeB, 0, 1}, {kTypeB, 1, 1}, {kTypeA, 2, 0}},
      {{0, 1, 5}, {0, 2, 7}, {0, 1, 5}, {1, 0, 7}, {2, 2, 5}, {3, 0, 9}}, sorted);
}

inline DiskCsrCounts counts_of(const fixtures::CsrArrays& a) {
  DiskCsrCounts c;
  c.node_slots_len = a.node_slots.size();
  c.out_offsets_len = a.out_offsets.size();
  c.out_edges_len = a.out_edges.size();
  c.in_offsets_len = a.in_offsets.size();
  c.in_edges_len = a.in_edges.size();
  c.edge_endpoints_len = a.edge_endpoints.size();
  c.next_edge_idx = static_cast<std::uint32_t>(a.edge_endpoints.size());
  return c;
}

inline std::unique_ptr<DiskGraph> open_disk(const fixtures::FixtureDir& dir,
                                            const fixtures::CsrArrays& arrays, bool sorted,
                                            bool tombstones) {
  fixtures::write_csr_files(dir.path(), arrays);
  auto loaded = load_disk_csr(dir.path(), counts_of(arrays), dir.path() / "cache");
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
  if (!loaded) return nullptr;
  auto g = std::make_unique<DiskGraph>();
  g->arrays = std::move(*loaded);
  g->directory = dir.path();
  g->next_edge_idx = static_cast<std::uint32_t>(arrays.edge_endpoints.size());
  g->csr_sorted_by_type = sorted;
  g->has_tombstones = tombstones;
  g->node_count = 4;
  g->edge_count = arrays.edge_endpoints.size();
  return g;
}

// Adds an edge to the side tables the way an insert after opening does.
inline std::uint32_t append_edge(DiskGraph& g, std::uint32_t s, std::uint32_t t,
                                 std::uint64_t type) {
  const auto e = static_cast<std::uint32_t>(g.edge_bound());
  g.appended_edge_endpoints.push_back({s, t, type});
  g.out_overflow[s].push_back({t, e});
  g.in_overflow[t].push_back({s, e});
  g.next_edge_idx = e + 1;
  ++g.edge_count;
  return e;
}

}  // namespace tarnel::engine::testing
