#pragma once
// A graph of places for the spatial tests, on each storage backend: nodes of an unconfigured type
// ("Place") that carry conventional spatial properties, nodes of configured types ("Site",
// "Region"), and the query runner that renders rows in display text.
//
// Place (no spatial configuration), by title:
//   "bad wkt"        wkt_geometry 'nope', geometry 'POINT(10 59)'
//   "pair fallback"  latitude 59.9 without longitude, lat 60 and lon 10
//   "text latitude"  latitude '59.9' (text), longitude 10
//   "nothing"        no spatial property
//   "both"           lat 1, lon 2 and wkt 'POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))'
//   "only polygon"   geom 'POLYGON((10 10, 14 10, 14 14, 10 14, 10 10))'
//   "whole numbers"  latitude 5 (Int64), longitude 6 (UniqueId)
// Site (geometry "outline", location ("y", "x"), shape "zone" from "zone_wkt", points
// "entrance" ("ey", "ex") and "zone" ("zy", "zx")):
//   "configured"        every field, and a conventional wkt 'POINT(50 50)' that is ignored
//   "configured empty"  only a conventional wkt 'POINT(1 1)'
// Region (geometry "wkt"):
//   "square"                  'POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))'
//   "centre of only polygon"  'POLYGON((11 11, 13 11, 13 13, 11 13, 11 11))'
//   "empty"                   no geometry

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher::spatial_test {

using fused_test::TestNode;
using scan_test::Backend;

inline TestNode place(const char* title, std::vector<std::pair<std::string, Value>> props) {
  return {"Place", Value::int64(0), Value::string(title), std::move(props)};
}

inline std::vector<TestNode> places() {
  const auto s = [](const char* text) { return Value::string(text); };
  const auto f = [](double v) { return Value::float64(v); };
  return {
      place("bad wkt", {{"wkt_geometry", s("nope")}, {"geometry", s("POINT(10 59)")}}),
      place("pair fallback", {{"latitude", f(59.9)}, {"lat", f(60)}, {"lon", f(10)}}),
      place("text latitude", {{"latitude", s("59.9")}, {"longitude", f(10)}}),
      place("nothing", {{"kind", s("none")}}),
      place("both",
            {{"lat", f(1)}, {"lon", f(2)}, {"wkt", s("POLYGON((0 0, 4 0, 4 4, 0 4, 0 0))")}}),
      place("only polygon", {{"geom", s("POLYGON((10 10, 14 10, 14 14, 10 14, 10 10))")}}),
      place("whole numbers", {{"latitude", Value::int64(5)}, {"longitude", Value::unique_id(6)}}),
      {"Site",
       Value::int64(0),
       s("configured"),
       {{"outline", s("POLYGON((0 0, 2 0, 2 2, 0 2, 0 0))")},
        {"y", f(1.5)},
        {"x", f(0.5)},
        {"zone_wkt", s("POLYGON((5 5, 6 5, 6 6, 5 6, 5 5))")},
        {"ey", f(0.5)},
        {"ex", f(0.5)},
        {"zy", f(9)},
        {"zx", f(9)},
        {"wkt", s("POINT(50 50)")}}},
      {"Site", Value::int64(0), s("configured empty"), {{"wkt", s("POINT(1 1)")}}},
      {"Region",
       Value::int64(0),
       s("square"),
       {{"wkt", s("POLYGON((0 0, 10 0, 10 10, 0 10, 0 0))")}}},
      {"Region",
       Value::int64(0),
       s("centre of only polygon"),
       {{"wkt", s("POLYGON((11 11, 13 11, 13 13, 11 13, 11 11))")}}},
      {"Region", Value::int64(0), s("empty"), {{"note", s("no shape")}}},
  };
}

inline std::unique_ptr<DirGraph> places_graph(Backend backend, const fixtures::FixtureDir& dir) {
  auto graph = fused_test::make_node_graph(backend, dir, places());
  records::SpatialConfig site;
  site.geometry = "outline";
  site.location = records::TextPair{"y", "x"};
  site.shapes["zone"] = "zone_wkt";
  site.points["entrance"] = records::TextPair{"ey", "ex"};
  site.points["zone"] = records::TextPair{"zy", "zx"};
  records::SpatialConfig region;
  region.geometry = "wkt";
  graph->declarations.spatial_configs["Site"] = site;
  graph->declarations.spatial_configs["Region"] = region;
  return graph;
}

// The rows' cells in display text ("a | b" within a row, "; " between rows), or "error: " and the
// error's message.
inline std::string run(const DirGraph& graph, const std::string& query) {
  return query_test::query_rows(graph, query);
}

// The single Float64 cell of the query's single row; NaN when there is none.
inline double number(const DirGraph& graph, const std::string& query) {
  const auto result = execute_read(graph, query, ExecuteOptions{});
  EXPECT_TRUE(result.has_value()) << query;
  if (!result || result->rows.size() != 1 || result->rows[0].size() != 1 ||
      result->rows[0][0].kind() != ValueKind::Float64) {
    ADD_FAILURE() << "no single number from " << query;
    return std::nan("");
  }
  return result->rows[0][0].as_float64();
}

struct Case {
  const char* name;
  std::string query;
  std::string expected;
};

inline constexpr Backend kBackends[] = {Backend::Memory, Backend::Mapped, Backend::Disk};

}  // namespace tarnel::engine::cypher::spatial_test
