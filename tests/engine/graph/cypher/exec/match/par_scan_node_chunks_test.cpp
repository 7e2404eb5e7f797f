/*
 * Checks a node scan that is split into chunks of a given size and puts the partial results back
 * together in candidate order. The chunk size may change how the work is divided but never the
 * result, and a cancelled query ends the scan with an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/match/node_filter.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace par_scan_node_chunks_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;

TEST(ParScanNodeChunks, GathersTheChunksInNodeOrder) {
  std::vector<fused_test::TestNode> nodes;
  for (int i = 0; i < 10; ++i) {
    nodes.push_back(
        {"Item", Value::int64(i), Value::null(), {{"even", Value::boolean(i % 2 == 0)}}});
  }
  const CypherQuery query = run_test::parse("MATCH (n:Item {even: true}) RETURN n");
  // The pattern is a reference into the parsed query, so the query must outlive the scans that use
  // its properties.
  const NodePattern& pattern =
      *std::get<Clause::Match>(query.clauses[0].kind).clause.patterns[0].elements[0].node();
  ASSERT_TRUE(pattern.properties.has_value());
  const Nodes all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const auto backend : {fused_test::Backend::Memory, fused_test::Backend::Mapped}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes);
    ScanContext context;
    context.graph = graph.get();
    // Size 4 splits the ten nodes into 4, 4 and 2, size 1 gives a chunk per node, and size 10 puts
    // all in one. Size 0 must be accepted too and give the same nodes.
    for (const std::size_t chunk :
         {std::size_t{4}, std::size_t{1}, std::size_t{10}, std::size_t{0}}) {
      SCOPED_TRACE(chunk);
      auto matched = par_scan_node_chunks(context, all, chunk, &*pattern.properties, {});
      ASSERT_TRUE(matched.has_value()) << matched.error();
      EXPECT_EQ(*matched, (Nodes{0, 2, 4, 6, 8}));
      auto unfiltered = par_scan_node_chunks(context, all, chunk, nullptr, {});
      ASSERT_TRUE(unfiltered.has_value());
      EXPECT_EQ(*unfiltered, all);
    }
    // No candidates is a success with an empty list, not an error.
    auto empty = par_scan_node_chunks(context, Nodes{}, 4, nullptr, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
  }
}

TEST(ParScanNodeChunks, StopsOnACancelledQuery) {
  std::vector<fused_test::TestNode> nodes(10, {"Item", Value::int64(1), Value::null(), {}});
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(fused_test::Backend::Memory, dir, nodes);
  ScanContext context;
  context.graph = graph.get();
  CancelFlag cancel;
  cancel.cancel();
  context.cancel = cancel;
  // There is no filter to apply, so the cancel flag is what keeps the ten nodes from coming back.
  auto matched = par_scan_node_chunks(context, Nodes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, nullptr, {});
  ASSERT_FALSE(matched.has_value());
  EXPECT_EQ(matched.error(), "Query cancelled");
}

}  // namespace
}  // namespace par_scan_node_chunks_tests
}  // namespace tarnel::engine::cypher
