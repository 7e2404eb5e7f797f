#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "engine/base/codec/compact_reader.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace large_topology_tests {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerEdge;
using fixtures::ContainerNode;

// A topology of many runs whose payload runs past several release strides: it loads whole, and
// with a name broken in its last edge it fails as a decode from the front fails, though the
// pages of the runs before the fault were given back by then.
TEST(TopologySection, ALargeTopologyLoadsSideBySideAndItsLateFaultIsReportedInStreamOrder) {
  constexpr std::uint32_t kNodes = 1000;
  constexpr std::uint32_t kEdges = 400'000;
  ContainerDescription d;
  for (std::uint32_t n = 0; n < kNodes; ++n) {
    d.nodes.push_back(
        ContainerNode{Value::int64(n), Value::string("n" + std::to_string(n)), "Person", {}});
  }
  for (std::uint32_t e = 0; e < kEdges; ++e) {
    d.edges.push_back(
        ContainerEdge{e % kNodes,
                      (e * 7) % kNodes,
                      e % 3 == 0 ? "KNOWS" : "LIKES",
                      {{"note", Value::string(std::string(56, static_cast<char>('a' + e % 26)))}}});
  }
  ASSERT_GT(fixtures::topology_payload(d).size(), std::size_t{24} << 20);
  const auto load = [](const std::string& file) {
    return open_graph_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), {});
  };
  {
    auto loaded = load(fixtures::write_container(d));
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto* memory = std::get_if<MemoryGraphHandle>(&(*loaded)->backend.handle);
    ASSERT_NE(memory, nullptr);
    const StableGraph& g = (*memory)->graph;
    ASSERT_EQ(g.edge_count(), kEdges);
    for (const std::uint32_t e : {0u, 65'535u, 65'536u, kEdges - 1}) {
      SCOPED_TRACE("edge " + std::to_string(e));
      ASSERT_EQ(g.edge_endpoints(e), std::make_pair(e % kNodes, (e * 7) % kNodes));
      const EdgeRecord* record = g.edge_weight(e);
      EXPECT_EQ(record->connection_type, InternedKey::of(e % 3 == 0 ? "KNOWS" : "LIKES"));
      ASSERT_EQ(record->properties.size(), 1u);
      EXPECT_EQ(record->properties[0].second.as_string(),
                std::string(56, static_cast<char>('a' + e % 26)));
    }
  }
  // Its digest is checked while it decodes: a mismatch is the outcome though the bytes decode.
  auto mismatched = load(fixtures::write_container(d, {.bad_digest_section = "topology"}));
  ASSERT_FALSE(mismatched);
  EXPECT_NE(mismatched.error().message.find("the 'topology' section of this .trn file is corrupt"),
            std::string::npos)
      << mismatched.error().message;
  d.edges.back()->type = "LI\xA9KES";
  auto refused = load(fixtures::write_container(d));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find(
                codec::CompactDecodeError{codec::CompactDecodeErrorKind::BadUtf8}.message()),
            std::string::npos)
      << refused.error().message;
}

}  // namespace
}  // namespace large_topology_tests
}  // namespace tarnel::engine
