/*
 * Checks how a topology document becomes rings, by building small JSON documents and comparing the
 * decoded rings with the points A, B and C. Geometry that can't be used is skipped piece by piece:
 * bad references, short rings, unknown types. A fault in the document itself, such as a bad
 * transform or malformed arcs, refuses everything, and so does a document that yields no ring.
 */
#include "visual-core/render/geo/topojson_decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace topojson_decode_tests {
namespace {

using Rings = std::vector<LandRing>;

// The arcs below are written as deltas that sum to these three corners under the unit transform.
const ArcPoint A{0, 0}, B{10, 0}, C{10, 10};

// A topology with `arcs` (JSON), and a land object `land` (JSON), unit transform unless given.
std::string topology(const std::string& arcs, const std::string& land,
                     const std::string& transform = R"({"scale":[1,1],"translate":[0,0]})") {
  // The arguments are pasted in unescaped, so a case can put malformed JSON values in any of the
  // three places.
  return R"({"type":"Topology","objects":{"land":)" + land + R"(},"arcs":)" + arcs +
         R"(,"transform":)" + transform + "}";
}

// The nesting of `polygons` is polygon, ring, arc reference, so [[[0,1]]] is one polygon with one
// ring made of arcs 0 and 1.
std::string multipolygon(const std::string& polygons) {
  return R"({"type":"GeometryCollection","geometries":[{"type":"MultiPolygon","arcs":)" + polygons +
         "}]}";
}

// A to B, B to C.
const std::string kAbBc = "[[[0,0],[10,0]],[[10,0],[0,10]]]";
// A to B, C to B.
const std::string kAbCb = "[[[0,0],[10,0]],[[10,10],[0,-10]]]";
// A to B to C.
const std::string kAbc = "[[[0,0],[10,0],[0,10]]]";

TEST(TopojsonDecode, StitchesRingsFromArcReferences) {
  struct Case {
    std::string name;
    std::string document;
    std::optional<Rings> expected;
  };
  // A negative reference r means arc -r - 1 walked backwards: -1 is arc 0 and -2 is arc 1, so -3
  // is out of range when there are two arcs. Each arc after the start drops its first point, the
  // junction it shares with the one before; a one-point arc there adds nothing. The reference 1.0
  // counts as fractional although its value is whole; were it accepted, C would appear twice.
  const Case cases[] = {
      {"two arcs share their junction", topology(kAbBc, multipolygon("[[[0,1]]]")),
       Rings{{A, B, C}}},
      {"a negative reference walks its arc backwards", topology(kAbCb, multipolygon("[[[0,-2]]]")),
       Rings{{A, B, C}}},
      {"-1 is arc 0 reversed", topology(kAbc, multipolygon("[[[-1]]]")), Rings{{C, B, A}}},
      {"a fractional reference is skipped", topology(kAbBc, multipolygon("[[[0,1.0,1]]]")),
       Rings{{A, B, C}}},
      {"a reference past the last arc is skipped", topology(kAbBc, multipolygon("[[[0,2,-3,1]]]")),
       Rings{{A, B, C}}},
      {"other values are skipped", topology(kAbBc, multipolygon(R"([[[0,"1",null,[1],1]]])")),
       Rings{{A, B, C}}},
      {"an empty or one-point arc adds nothing after the start",
       topology("[[],[[5,5]],[[0,0],[10,0],[0,10]]]", multipolygon("[[[0,2,1,0]]]")),
       Rings{{A, B, C}}},
      {"a ring of under three points is dropped, the next kept",
       topology(kAbBc, multipolygon("[[[0]],[[0,1]]]")), Rings{{A, B, C}}},
      {"holes are rings too, polygon by polygon",
       topology(kAbc, multipolygon("[[[0],[-1]],5,[[0]]]")),
       Rings{{A, B, C}, {C, B, A}, {A, B, C}}},
      {"a polygon", topology(kAbc, R"({"type":"Polygon","arcs":[[0]]})"), Rings{{A, B, C}}},
      {"nested collections, unknown types ignored",
       topology(
           kAbc,
           R"({"type":"GeometryCollection","geometries":[{"type":"Point","arcs":[[0]]},3,)"
           R"({"type":"GeometryCollection","geometries":[{"type":"Polygon","arcs":[[-1]]}]}]})"),
       Rings{{C, B, A}}},
      {"the transform scales then translates",
       topology("[[[0,0],[2,0],[0,2]]]", multipolygon("[[[0]]]"),
                R"({"scale":[0.5,2],"translate":[-180,-90]})"),
       Rings{{{-180, -90}, {-179, -90}, {-179, -86}}}},
      {"whitespace may follow", topology(kAbc, multipolygon("[[[0]]]")) + " \t\r\n",
       Rings{{A, B, C}}},
      {"no objects",
       R"({"arcs":[[[0,0],[1,0],[0,1]]],"transform":{"scale":[1,1],"translate":[0,0]}})",
       std::nullopt},
      {"no land",
       R"({"objects":{"sea":{"type":"Polygon","arcs":[[0]]}},"arcs":)" + kAbc +
           R"(,"transform":{"scale":[1,1],"translate":[0,0]}})",
       std::nullopt},
      {"a one-number transform",
       topology(kAbc, multipolygon("[[[0]]]"), R"({"scale":[1],"translate":[0,0]})"), std::nullopt},
      {"a transform of text",
       topology(kAbc, multipolygon("[[[0]]]"), R"({"scale":[1,1],"translate":["0",0]})"),
       std::nullopt},
      {"no transform",
       R"({"objects":{"land":{"type":"Polygon","arcs":[[0]]}},"arcs":)" + kAbc + "}", std::nullopt},
      {"malformed arcs", topology("[[[0,0],[1]]]", multipolygon("[[[0]]]")), std::nullopt},
      {"no arcs",
       R"({"objects":{"land":{"type":"Polygon","arcs":[[0]]}},)"
       R"("transform":{"scale":[1,1],"translate":[0,0]}})",
       std::nullopt},
      {"no ring at all", topology(kAbc, multipolygon("[[[7]]]")), std::nullopt},
      {"text after the document", topology(kAbc, multipolygon("[[[0]]]")) + " x", std::nullopt},
      {"not an object", "[1,2]", std::nullopt},
      {"not JSON", "{\"objects\":", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the optional tells a refused document from a decoded one, and the order of rings
    // and points counts too.
    EXPECT_EQ(topojson_decode(c.document), c.expected);
  }
}

}  // namespace
}  // namespace topojson_decode_tests
}  // namespace tarnel::visual
