/*
 * Checks the path from a gzip stream to coastlines: inflate the bytes, decode the topology into
 * rings, choose a level of detail for a box and keep the ring segments that meet it. The first
 * tests feed small documents compressed by gzip_of, and the later ones query the embedded levels.
 * Decoded levels are shared by the whole process, so the last test relies on a decode count that
 * holds whichever test asked first.
 */
#include "visual-core/render/geo/land_map.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "visual-core/render/geo/embedded_land_maps.h"
#include "visual-core/render/geo/gzip_inflate.h"

namespace tarnel::visual {
namespace land_map_tests {
namespace {

using Lines = std::vector<LandPolyline>;
using Bytes = std::vector<std::uint8_t>;

// `text` as one gzip member, through zlib's own deflate.
Bytes gzip_of(const std::string& text) {
  // The braces zero the allocator fields that deflateInit2 reads. Adding 16 to the window bits
  // makes zlib write a gzip header and trailer.
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is the worst-case size, so one Z_FINISH call can reach the end of the stream
  // without a loop.
  Bytes out(deflateBound(&s, text.size()));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Positions are deltas: (0,0), then +10 in x, +10 in y, -10 in x and -10 in y, which ends on the
// start and gives a closed ring of five points.
const std::string kSquare =
    R"({"type":"Topology","objects":{"land":{"type":"Polygon","arcs":[[0]]}},)"
    R"("arcs":[[[0,0],[10,0],[0,10],[-10,0],[0,-10]]],"transform":{"scale":[1,1],"translate":[0,0]}})";

TEST(GzipInflate, InflatesOneMember) {
  std::string text;
  // The numbers repeat only after 10007 steps, about 48 KB of text, so a repeat lies beyond
  // deflate's 32 KiB window.
  for (int i = 0; i < 30000; ++i) text += std::to_string(i * 7919 % 10007) + ",";
  ASSERT_GT(text.size(), 3u * 32 * 1024);
  const Bytes gz = gzip_of(text);
  EXPECT_EQ(gzip_inflate(gz), text);
  Bytes trailing = gz;
  trailing.push_back(0x42);
  EXPECT_EQ(gzip_inflate(trailing), text);
  // An empty member gives an empty string, which is a different answer from the nullopt of a
  // refused stream.
  EXPECT_EQ(gzip_inflate(gzip_of("")), "");
}

TEST(GzipInflate, RefusesDamagedStreams) {
  const Bytes gz = gzip_of(kSquare);
  Bytes damaged = gz;
  damaged[damaged.size() - 6] ^= 0xff;  // the CRC-32 of the trailer
  // Nine bytes are the eight of the trailer and the last one of the compressed data.
  Bytes truncated(gz.begin(), gz.end() - 9);
  const Bytes plain(kSquare.begin(), kSquare.end());
  EXPECT_EQ(gzip_inflate(damaged), std::nullopt);
  EXPECT_EQ(gzip_inflate(truncated), std::nullopt);
  EXPECT_EQ(gzip_inflate(plain), std::nullopt);
  EXPECT_EQ(gzip_inflate(Bytes{}), std::nullopt);
}

TEST(LandMapDecode, GivesRingsOrNothing) {
  const std::vector<LandRing> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
  EXPECT_EQ(land_map_decode(gzip_of(kSquare)), square);
  Bytes truncated = gzip_of(kSquare);
  truncated.resize(truncated.size() / 2);
  // A failed decode shows as an empty list of rings, whether the gzip, the JSON or the topology is
  // at fault.
  EXPECT_TRUE(land_map_decode(truncated).empty());
  EXPECT_TRUE(land_map_decode(gzip_of(R"({"type":"Topology"})")).empty());
  EXPECT_TRUE(land_map_decode(gzip_of("not json")).empty());
}

TEST(LandRingsOutline, WalksTheSegmentsThatMeetTheBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LandRing square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  // With x from 0 to 2 and y from -1 to 1, segments are kept whole, not clipped: (4,0) and (1,3)
  // stay in the result although they lie outside the box.
  const LandRing in_and_out = {{1, 0}, {4, 0}, {4, 3}, {1, 3}, {1, 0.5}, {1, 0}};
  // Both segments that touch the NaN point drop out, which splits the line in two.
  const LandRing broken = {{0, 0}, {1, 0}, {nan, 0}, {1, 1}, {0, 1}};
  struct Case {
    std::string name;
    std::vector<LandRing> rings;
    GeoBox box;
    Lines expected;
  };
  const Case cases[] = {
      {"a box holding the whole ring returns it closed", {square}, {-1, -1, 11, 11}, {square}},
      {"a box meeting no segment", {square}, {20, 20, 30, 30}, {}},
      {"a box inside the ring meets no segment", {square}, {2, 2, 8, 8}, {}},
      {"leaving and re-entering gives two polylines",
       {in_and_out},
       {0, -1, 2, 1},
       {{{1, 0}, {4, 0}}, {{1, 3}, {1, 0.5}, {1, 0}}}},
      {"the bounds are inclusive", {square}, {10, 10, 12, 12}, {{{10, 0}, {10, 10}, {0, 10}}}},
      {"a NaN coordinate meets nothing",
       {broken},
       {-5, -5, 5, 5},
       {{{0, 0}, {1, 0}}, {{1, 1}, {0, 1}}}},
      {"a step across the antimeridian breaks the line",
       {{{170, -16}, {179.9, -16.5}, {-179.9, -16.6}, {-175, -17}}},
       {-180, -90, 180, 90},
       {{{170, -16}, {179.9, -16.5}}, {{-179.9, -16.6}, {-175, -17}}}},
      {"rings in order; one point gives nothing",
       {{{3, 3}}, square, {{0, 0}, {1, 1}}},
       {-1, -1, 11, 11},
       {square, {{0, 0}, {1, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(land_rings_outline(c.rings, c.box), c.expected);
  }
}

TEST(LandMapOutline, PicksTheLevelFromTheLargerSpan) {
  // The limits belong to the coarser level: a span of 120 gives level 0 and 119.9 gives level 1;
  // 25 gives level 1 and 24.9 gives level 2.
  EXPECT_EQ(land_map_level_for({-60, 0, 60, 10}), 0u);
  EXPECT_EQ(land_map_level_for({0, -60, 10, 59.9}), 1u);
  EXPECT_EQ(land_map_level_for({0, 0, 25, 1}), 1u);
  EXPECT_EQ(land_map_level_for({0, 0, 24.9, 24.9}), 2u);
  // kLandMapLevels is one past the last level, and asking for it gives an empty answer.
  EXPECT_TRUE(land_map_outline(kLandMapLevels, {-180, -90, 180, 90}).empty());
  EXPECT_TRUE(embedded_land_map(kLandMapLevels).empty());
}

// Open water in the South Pacific, far from any island; the Norwegian coast.
constexpr GeoBox kOpenSea{-135, -50, -125, -45};
constexpr GeoBox kNorway{4, 57, 12, 63};

TEST(LandMapOutline, EveryEmbeddedLevelDecodesToTheWorld) {
  std::size_t previous_points = 0;
  for (std::size_t level = 0; level < kLandMapLevels; ++level) {
    SCOPED_TRACE(level);
    const std::vector<LandRing>& rings = land_map_cell(level).rings();
    ASSERT_FALSE(rings.empty());
    std::size_t points = 0;
    for (const LandRing& ring : rings) {
      ASSERT_GE(ring.size(), 3u);
      points += ring.size();
      for (const ArcPoint& p : ring) {
        ASSERT_TRUE(p.x >= -180 && p.x <= 180 && p.y >= -90 && p.y <= 90) << p.x << ", " << p.y;
      }
    }
    // Each level is finer than the one before.
    EXPECT_GT(points, previous_points);
    previous_points = points;
    EXPECT_TRUE(land_map_outline(level, kOpenSea).empty());
    const Lines coast = land_map_outline(level, kNorway);
    ASSERT_FALSE(coast.empty());
    for (const LandPolyline& line : coast) EXPECT_GE(line.size(), 2u);
    // Coastlines that cross the antimeridian never come back as a step across the world.
    for (const LandPolyline& line : land_map_outline(level, {-180, -90, 180, 90})) {
      for (std::size_t k = 1; k < line.size(); ++k) {
        ASSERT_LE(std::abs(line[k].x - line[k - 1].x), 180) << line[k].y;
      }
    }
  }
}

// Runs `query` on eight threads released together; returns what each got.
template <class Query>
auto on_eight_threads(Query query) {
  constexpr std::size_t kThreads = 8;
  // Sized before any thread starts, so each thread writes an element of its own and nothing
  // reallocates. A query returning bool would break this, because vector<bool> packs neighbouring
  // results into shared words.
  std::vector<decltype(query())> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      results[t] = query();
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

TEST(LandMapConcurrency, ConcurrentFirstQueriesDecodeOnce) {
  const Bytes document = gzip_of(kSquare);
  LandMapCell cell(document);
  // Building the cell decodes nothing; the first call of rings() does.
  EXPECT_EQ(cell.decodes(), 0u);
  const auto seen = on_eight_threads([&] { return &cell.rings(); });
  EXPECT_EQ(cell.decodes(), 1u);
  // Equal addresses show that the threads share one decoded vector, not equal copies.
  for (const auto* rings : seen) EXPECT_EQ(rings, seen.front());
  ASSERT_EQ(seen.front()->size(), 1u);
  EXPECT_EQ(seen.front()->front().size(), 5u);
  (void)cell.rings();
  EXPECT_EQ(cell.decodes(), 1u);
}

TEST(LandMapConcurrency, EmbeddedLevelsDecodeOncePerProcess) {
  const auto outlines = on_eight_threads([] {
    std::vector<Lines> per_level;
    for (std::size_t level = 0; level < kLandMapLevels; ++level) {
      per_level.push_back(land_map_outline(level, kNorway));
    }
    return per_level;
  });
  for (std::size_t level = 0; level < kLandMapLevels; ++level) {
    // The count is 1 even if an earlier test in this process has already decoded the level.
    EXPECT_EQ(land_map_cell(level).decodes(), 1u);
  }
  for (const auto& lines : outlines) EXPECT_EQ(lines, outlines.front());
}

}  // namespace
}  // namespace land_map_tests
}  // namespace tarnel::visual
