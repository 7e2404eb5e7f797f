// Every viewer surface that cuts a query at its row bound (the Query card and the command line's
// export through the query table, a query loaded as a graph, a drawn query) reports the same
// bound and total while building only the rows it keeps.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "tests/fixtures/allocation_probe.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/change/view_state.h"
#include "visual-core/output/source_render.h"
#include "visual-core/query/query_table.h"
#include "visual-core/render/grouped_digits.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace row_bound_memory_tests {
namespace {

using engine::Value;

constexpr std::uint32_t kNodes = 3'000;
// Each node carries this much text, so building a row that holds its nodes is costly.
constexpr std::size_t kTextBytes = 4'000;
// Edges i -> i+1 and i -> i+2.
constexpr std::uint32_t kRows = 2 * kNodes - 3;
constexpr std::uint32_t kLimit = 50;
// Building every row would copy at least each node's text once; the kept rows need a fraction.
constexpr std::size_t kBuiltEverything = std::size_t{kNodes} * kTextBytes;
constexpr char kQuery[] = "MATCH (a:P)-[r:NEXT]->(b) RETURN a, r, b";

std::string chain_bytes() {
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i),
        Value::string("p" + std::to_string(i)),
        "P",
        {{"text", Value::string(std::string(kTextBytes, static_cast<char>('a' + i % 26)))}}});
  }
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    for (std::uint32_t step = 1; step <= 2; ++step) {
      if (i + step < kNodes) g.edges.push_back(fixtures::ContainerEdge{i, i + step, "NEXT", {}});
    }
  }
  return fixtures::write_container(g);
}

std::shared_ptr<Session> open_chain(const std::string& bytes) {
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "chain.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

CypherRequest query_request(bool as_graph) {
  CypherRequest request;
  request.query = kQuery;
  request.limit = kLimit;
  request.as_graph = as_graph;
  return request;
}

TEST(RowBoundMemory, EverySurfaceKeepsItsTotalAndBuildsOnlyTheRowsItKeeps) {
  const std::string bytes = chain_bytes();
  const BoundInfo cut{kLimit, kRows, true};
  const std::string banner = fmt::format("showing {} of {} rows", kLimit, grouped_digits(kRows));
  {
    SCOPED_TRACE("the query table (Query card, export)");
    const auto session = open_chain(bytes);
    ASSERT_NE(session, nullptr);
    const fixtures::AllocatedBytes probe;
    auto table = query_run_table(*session->store(), query_request(false), QueryTimeout{30, 0}, {});
    const std::size_t allocated = probe.bytes();
    ASSERT_TRUE(table.has_value()) << core_error_display(table.error());
    EXPECT_EQ(table->bound, cut);
    EXPECT_LT(allocated, kBuiltEverything);
  }
  {
    SCOPED_TRACE("a query loaded as a graph");
    const auto session = open_chain(bytes);
    ASSERT_NE(session, nullptr);
    const fixtures::AllocatedBytes probe;
    auto outcome = session_run_request(*session, Request{query_request(true)});
    const std::size_t allocated = probe.bytes();
    ASSERT_TRUE(outcome.has_value()) << core_error_display(outcome.error());
    const auto* slice = outcome->as<SliceOutcome>();
    ASSERT_NE(slice, nullptr);
    ASSERT_TRUE(slice->table.has_value());
    EXPECT_EQ(slice->table->bound, cut);
    auto guard = session_read_lock(*session);
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE(guard->view().last_slice.has_value());
    EXPECT_EQ(guard->view().last_slice->banner, banner);
    EXPECT_LT(allocated, kBuiltEverything);
  }
  {
    SCOPED_TRACE("a drawn query");
    const auto session = open_chain(bytes);
    ASSERT_NE(session, nullptr);
    RenderRequest request;
    request.source = RenderSource{query_request(false)};
    request.width = 800;
    request.height = 600;
    const fixtures::AllocatedBytes probe;
    auto picture = render_live_view(*session, request);
    const std::size_t allocated = probe.bytes();
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->banners, std::vector<std::string>{banner});
    EXPECT_TRUE(picture->truncated);
    EXPECT_NE(picture->bytes.find(">" + banner + "</text>"), std::string::npos);
    EXPECT_LT(allocated, kBuiltEverything);
  }
}

}  // namespace
}  // namespace row_bound_memory_tests
}  // namespace tarnel::visual
