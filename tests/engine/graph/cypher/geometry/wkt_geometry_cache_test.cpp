// The graph-level WKT cache: exact texts shared per graph, failures never stored, the oldest
// entries dropped past either bound, and concurrent readers of one text.

#include "engine/graph/cypher/geometry/wkt_geometry_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/geometry/wkt_writer.h"

namespace tarnel::engine::cypher {
namespace wkt_geometry_cache_tests {
namespace {

TEST(WktGeometryCache, SharesParsedTextsPerGraph) {
  WktGeometryCache cache(8, 1024);
  const auto a = cache.parse(1, "POINT(1 2)");
  ASSERT_TRUE(a.has_value());
  const auto again = cache.parse(1, "POINT(1 2)");
  EXPECT_EQ(a->get(), again->get());
  // Texts are matched exactly: another spelling and another graph are other entries.
  EXPECT_NE(cache.parse(1, "POINT (1 2)")->get(), a->get());
  EXPECT_NE(cache.parse(2, "POINT(1 2)")->get(), a->get());
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.parse(1, "nope").error(),
            "Invalid WKT: InvalidWKT(\"Invalid type encountered\")");
  EXPECT_EQ(cache.size(), 3u);
}

TEST(WktGeometryCache, DropsTheOldestPastEitherBound) {
  WktGeometryCache by_count(2, 1024);
  const auto first = by_count.parse(1, "POINT(1 1)");
  (void)by_count.parse(1, "POINT(2 2)");
  (void)by_count.parse(1, "POINT(3 3)");
  EXPECT_EQ(by_count.size(), 2u);
  // The first text was dropped: reading it again parses anew, with the same answer.
  const auto reread = by_count.parse(1, "POINT(1 1)");
  EXPECT_NE(reread->get(), first->get());
  EXPECT_EQ(geometry_to_wkt(**reread), geometry_to_wkt(**first));
  EXPECT_EQ(by_count.size(), 2u);

  WktGeometryCache by_bytes(100, 20);
  (void)by_bytes.parse(1, "POINT(1 1)");  // 10 bytes
  (void)by_bytes.parse(1, "POINT(2 2)");  // 20 bytes
  EXPECT_EQ(by_bytes.size(), 2u);
  (void)by_bytes.parse(1, "POINT(3 3)");
  EXPECT_EQ(by_bytes.size(), 2u);
  // One text larger than the bound is still kept, alone.
  (void)by_bytes.parse(1, "LINESTRING(0 0, 1 1, 2 2)");
  EXPECT_EQ(by_bytes.size(), 1u);
}

TEST(WktGeometryCache, ServesTheGraphsOfTheProcess) {
  const DirGraph one = new_graph();
  const DirGraph two = new_graph();
  const auto a = parse_wkt_cached(one, "POLYGON((0 0, 1 0, 1 1, 0 0))");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(parse_wkt_cached(one, "POLYGON((0 0, 1 0, 1 1, 0 0))")->get(), a->get());
  EXPECT_NE(parse_wkt_cached(two, "POLYGON((0 0, 1 0, 1 1, 0 0))")->get(), a->get());
}

TEST(WktGeometryCache, ReadersOfOneTextOnManyThreadsAgree) {
  WktGeometryCache cache(16, 1024);
  std::vector<std::thread> threads;
  std::vector<std::string> texts(8);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        auto g = cache.parse(7, "LINESTRING(0 0, 1 1)");
        if (g) texts[t] = geometry_to_wkt(**g);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& text : texts) EXPECT_EQ(text, "LINESTRING(0 0,1 1)");
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace wkt_geometry_cache_tests
}  // namespace tarnel::engine::cypher
