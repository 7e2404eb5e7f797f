/*
 * Checks how the arcs of a topology become absolute points: deltas are summed from the start of
 * each arc, then scaled and translated. One malformed arc or position refuses the whole input,
 * while an empty arc is kept as an empty entry.
 */
#include "visual-core/render/geo/topojson_arcs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/reader.h"

namespace tarnel::visual {
namespace topojson_arcs_tests {
namespace {

using Arcs = std::vector<std::vector<ArcPoint>>;

std::optional<Arcs> decode(std::string_view text, TopoTransform transform) {
  auto value = engine::json::parse_value(text);
  // Unparsable text fails the case here, so it can't pass as an expected nullopt.
  EXPECT_TRUE(value.has_value()) << text;
  if (!value) return std::nullopt;
  return topojson_arc_points(*value, transform);
}

TEST(TopojsonArcPoints, SumsDeltasAndAppliesTheTransform) {
  // The sums (10,20), (11,18), (12,19) are halved and moved by 100 in x, giving (105,10),
  // (105.5,9), (106,9.5).
  const TopoTransform half_shifted{{0.5, 0.5}, {100.0, 0.0}};
  struct Case {
    std::string name;
    std::string arcs;
    TopoTransform transform;
    std::optional<Arcs> expected;
  };
  const Case cases[] = {
      {"deltas", "[[[10,20],[1,-2],[1,1]]]", half_shifted,
       Arcs{{{105, 10}, {105.5, 9}, {106, 9.5}}}},
      {"fractions summed as doubles",
       "[[[0.25,0.5],[0.25,-1.5],[1e0,2]]]",
       {},
       Arcs{{{0.25, 0.5}, {0.5, -1.0}, {1.5, 1.0}}}},
      {"sums restart per arc; extra elements ignored",
       "[[[1,1],[1,1]],[[5,5,9]]]",
       {},
       Arcs{{{1, 1}, {2, 2}}, {{5, 5}}}},
      {"an arc without positions", "[[],[[1,2]]]", {}, Arcs{{}, {{1, 2}}}},
      {"no arcs", "[]", {}, Arcs{}},
      {"a short position refuses everything", "[[[1,2]],[[10,20],[3]]]", {}, std::nullopt},
      {"a position that is no array", "[[[1,2],5]]", {}, std::nullopt},
      {"an arc that is no array", "[[[1,2]],{}]", {}, std::nullopt},
      {"a coordinate that is no number", "[[[1,\"2\"]]]", {}, std::nullopt},
      {"arcs that are no array", "{}", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.arcs, c.transform), c.expected);
  }
}

}  // namespace
}  // namespace topojson_arcs_tests
}  // namespace tarnel::visual
