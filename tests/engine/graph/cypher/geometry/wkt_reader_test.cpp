// Reading and writing WKT: the reader's error texts, case, dimensions, closed rings and nested
// collections, and the writer's compact form read back unchanged.

#include "engine/graph/cypher/geometry/wkt_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graph/cypher/geometry/wkt_writer.h"

namespace tarnel::engine::cypher {
namespace wkt_reader_tests {
namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // the written geometry, or "error: " and the text
};

// Folds both outcomes into one string, so a single table can list geometries and failures side by
// side. For example, "point(1 2)" comes back as "POINT(1 2)", and "hello" comes back as "error: "
// and the reader's message.
std::string read_and_write(const std::string& text) {
  auto g = parse_wkt_geometry(text);
  if (!g) return "error: " + g.error();
  return geometry_to_wkt(*g);
}

TEST(WktReader, ReadsEveryKindAndWritesItCompactly) {
  // An open ring gains a copy of its first point, so three points are written as four, while a
  // ring that is already closed gains nothing. Third and fourth ordinates are read and dropped, so
  // 0 0 7 becomes 0 0, but a fifth is an error. "1-2" is taken as one malformed number, not as 1
  // and -2. Negative zero keeps its sign. In the non-ascii row the second hex escape ends at N
  // only because N is no hex digit; a letter from A to F there would become part of it.
  const std::vector<Case> cases{
      {"lower case", "point(1 2)", "POINT(1 2)"},
      {"blanks everywhere", "  POINT ( 1   2 )  ", "POINT(1 2)"},
      {"z dropped", "POINT Z (1 2 3)", "POINT(1 2)"},
      {"zm joined to the type", "POINTZM(1 2 3 4)", "POINT(1 2)"},
      {"m dropped from a line", "LINESTRING M (0 0 7, 1 1 8)", "LINESTRING(0 0,1 1)"},
      {"ring closed", "POLYGON((0 0, 1 0, 1 1))", "POLYGON((0 0,1 0,1 1,0 0))"},
      {"holes closed too", "POLYGON((0 0, 4 0, 4 4, 0 4), (1 1, 2 1, 2 2))",
       "POLYGON((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))"},
      {"multipoint without parentheses", "MULTIPOINT(0 0, 2 4)", "MULTIPOINT((0 0),(2 4))"},
      {"multipoint with parentheses", "MULTIPOINT((0 0), (2 4))", "MULTIPOINT((0 0),(2 4))"},
      {"multilinestring", "MULTILINESTRING((0 0, 1 1), (2 2, 3 3))",
       "MULTILINESTRING((0 0,1 1),(2 2,3 3))"},
      {"multipolygon", "MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
       "MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))"},
      {"collection", "GEOMETRYCOLLECTION(POINT(1 2), LINESTRING(0 0, 1 1))",
       "GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1))"},
      {"empty line", "LINESTRING EMPTY", "LINESTRING EMPTY"},
      {"empty polygon", "POLYGON EMPTY", "POLYGON EMPTY"},
      {"empty multipolygon", "MULTIPOLYGON EMPTY", "MULTIPOLYGON EMPTY"},
      {"empty collection", "GEOMETRYCOLLECTION EMPTY", "GEOMETRYCOLLECTION EMPTY"},
      {"numbers in their shortest form", "POINT(1.0 0.1)", "POINT(1 0.1)"},
      {"never an exponent", "POINT(1e7 -2.5e-7)", "POINT(10000000 -0.00000025)"},
      {"signs", "POINT(+3 -0)", "POINT(3 -0)"},
      {"unknown word", "hello", "error: Invalid WKT: InvalidWKT(\"Invalid type encountered\")"},
      {"empty text", "", "error: Invalid WKT: InvalidWKT(\"Invalid WKT format\")"},
      {"no type word", "(1 2)", "error: Invalid WKT: InvalidWKT(\"Invalid WKT format\")"},
      {"empty point", "POINT EMPTY", "error: Invalid WKT: PointConversionError"},
      {"empty point in a collection", "GEOMETRYCOLLECTION(POINT EMPTY)",
       "error: Invalid WKT: PointConversionError"},
      {"non-ascii word", "PO\xc3\x8fNT(1 2)",
       "error: Invalid WKT: InvalidWKT(\"Encountered non-ascii word\")"},
      {"missing open parenthesis", "POINT 1 2",
       "error: Invalid WKT: InvalidWKT(\"Missing open parenthesis for type\")"},
      {"word before the parenthesis", "POINT FOO (1 2)",
       "error: Invalid WKT: InvalidWKT(\"Unexpected word before open paren\")"},
      {"cut short", "POLYGON((0 0, 1 0", "error: Invalid WKT: InvalidWKT(\"End of stream\")"},
      {"missing y", "POINT(1)",
       "error: Invalid WKT: InvalidWKT(\"Expected a number for the Y coordinate\")"},
      {"five ordinates", "POINT(1 2 3 4 5)",
       "error: Invalid WKT: InvalidWKT(\"Too many coordinates\")"},
      {"bad number", "POINT(1-2 3)",
       "error: Invalid WKT: InvalidWKT(\"Unable to parse input number as the desired output "
       "type\")"},
      {"stray character", "POINT(1 2);",
       "error: Invalid WKT: InvalidWKT(\"Encountered unexpected character\")"},
      {"trailing geometry", "POINT(1 2) POINT(3 4)",
       "error: Invalid WKT: InvalidWKT(\"Unexpected token after the geometry\")"},
      {"unclosed point", "POINT(1 2, 3 4)",
       "error: Invalid WKT: InvalidWKT(\"Missing closing parenthesis for type\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages are compared whole, prefix and inner quotes included, so rewording a reader error
    // means changing its row here.
    EXPECT_EQ(read_and_write(c.input), c.expected);
  }
}

// Only two depths are tried: 70 levels must fail and 3 must pass. The exact limit between them is
// not fixed by this test.
TEST(WktReader, LimitsTheNestingOfCollections) {
  std::string deep;
  for (int i = 0; i < 70; ++i) deep += "GEOMETRYCOLLECTION(";
  deep += "POINT(1 2)";
  // Closing all 70 levels keeps the text well formed, so the depth is the only reason left to
  // refuse it.
  for (int i = 0; i < 70; ++i) deep += ")";
  EXPECT_EQ(read_and_write(deep),
            "error: Invalid WKT: InvalidWKT(\"Geometry nesting is too deep\")");
  std::string shallow;
  for (int i = 0; i < 3; ++i) shallow += "GEOMETRYCOLLECTION(";
  // The first parenthesis closes the point and the next two close two collections; the line after
  // this closes the third.
  shallow += "POINT(1 2)))";
  shallow += ")";
  EXPECT_EQ(read_and_write(shallow),
            "GEOMETRYCOLLECTION(GEOMETRYCOLLECTION(GEOMETRYCOLLECTION(POINT(1 2))))");
}

TEST(WktWriter, WritesNumbersThatReadBackExactly) {
  // The values are hard to write in plain decimals: a third has no finite decimal form, and the
  // last two are the largest double and the smallest positive one. Without an exponent, 1e-300
  // needs about 300 zeros after the point.
  for (const double v : {0.1, 1.0 / 3.0, -123456.789, 1e-300, 1.7976931348623157e308, 5e-324}) {
    SCOPED_TRACE(v);
    const std::string text = wkt_number(v);
    EXPECT_EQ(text.find('e'), std::string::npos);
    // Exact equality is intended, since the text must carry enough digits for strtod to return the
    // very same double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v);
  }
  EXPECT_EQ(wkt_number(1.0), "1");
  EXPECT_EQ(wkt_number(0.1), "0.1");
  EXPECT_EQ(wkt_number(-42.0), "-42");
}

TEST(WktWriter, WritesRectanglesAndTrianglesAsPolygons) {
  // A rect stores just two opposite corners, so the writer derives the others: 0 0 and 2 1 give 2
  // 0 and 0 1, and the first corner is repeated to close the ring. The triangle likewise gets its
  // first corner again as a fourth point.
  EXPECT_EQ(geometry_to_wkt(Geometry{GeoRect{{0, 0}, {2, 1}}}), "POLYGON((0 0,2 0,2 1,0 1,0 0))");
  EXPECT_EQ(geometry_to_wkt(Geometry{GeoTriangle{{0, 0}, {1, 0}, {0, 1}}}),
            "POLYGON((0 0,1 0,0 1,0 0))");
  // A two-point line has no WKT word of its own and is written as a line string.
  EXPECT_EQ(geometry_to_wkt(Geometry{GeoLine{{0, 0}, {1, 1}}}), "LINESTRING(0 0,1 1)");
}

}  // namespace
}  // namespace wkt_reader_tests
}  // namespace tarnel::engine::cypher
