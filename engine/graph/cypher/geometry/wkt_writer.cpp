/*
 * Turns a geometry into text by appending to one string that every helper shares, so nothing is
 * built apart and joined afterwards. A visitor picks the overload for the kind held; the overloads
 * write the type word and hand coordinates down through the ring, point and number helpers. A
 * collection goes back to the visitor for each member, which therefore carries its own type word.
 * The single-number entry uses the same number helper, so both entries format alike.
 */
#include "engine/graph/cypher/geometry/wkt_writer.h"

#include <array>
#include <charconv>

#include "engine/graph/cypher/geometry/geometry_bounds.h"

namespace tarnel::engine::cypher {
namespace {

void number(std::string& out, double value) {
  // Fixed notation without a precision is the shortest fixed form that reads back exactly; the
  // largest doubles need a little over 300 digits.
  std::array<char, 400> buffer{};
  // The smallest magnitudes are long too: a sign, "0." and roughly 324 decimals, which still fits
  // in 400. The result is not null-terminated, so only the range up to end is appended.
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec == std::errc()) out.append(buffer.data(), end);
}

void point(std::string& out, const GeoPoint& p) {
  number(out, p.x);
  out.push_back(' ');
  number(out, p.y);
}

// Writes the points in stored order and does not close a ring. An empty list would give "()", so
// line strings and exterior rings are tested for emptiness before they get here.
void points(std::string& out, const std::vector<GeoPoint>& list) {
  out.push_back('(');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out.push_back(',');
    point(out, list[i]);
  }
  out.push_back(')');
}

void polygon_body(std::string& out, const GeoPolygon& p) {
  out.push_back('(');
  points(out, p.exterior);
  for (const GeoRing& hole : p.interiors) {
    out.push_back(',');
    points(out, hole);
  }
  out.push_back(')');
}

bool polygon_empty(const GeoPolygon& p) { return p.exterior.empty(); }

// Declared ahead because the visitor's collection overload calls it, while its definition needs
// the complete visitor.
void write(std::string& out, const Geometry& g);

struct Writer {
  std::string& out;

  void operator()(const GeoPoint& p) const {
    out += "POINT(";
    point(out, p);
    out.push_back(')');
  }
  void operator()(const GeoLine& l) const {
    out += "LINESTRING";
    // The two ends become a temporary list to reuse the list format: (0,0) to (1,2) gives
    // LINESTRING(0 0,1 2).
    points(out, {l.start, l.end});
  }
  void operator()(const GeoLineString& l) const {
    out += "LINESTRING";
    if (l.points.empty()) {
      out += " EMPTY";
    } else {
      points(out, l.points);
    }
  }
  void operator()(const GeoPolygon& p) const {
    out += "POLYGON";
    // The exterior alone decides emptiness; without one, any interiors are not written.
    if (polygon_empty(p)) {
      out += " EMPTY";
    } else {
      polygon_body(out, p);
    }
  }
  void operator()(const GeoMultiPoint& m) const {
    out += "MULTIPOINT";
    if (m.points.empty()) {
      out += " EMPTY";
      return;
    }
    out.push_back('(');
    for (std::size_t i = 0; i < m.points.size(); ++i) {
      if (i != 0) out.push_back(',');
      out.push_back('(');
      point(out, m.points[i]);
      out.push_back(')');
    }
    out.push_back(')');
  }
  void operator()(const GeoMultiLineString& m) const {
    out += "MULTILINESTRING";
    if (m.lines.empty()) {
      out += " EMPTY";
      return;
    }
    out.push_back('(');
    for (std::size_t i = 0; i < m.lines.size(); ++i) {
      if (i != 0) out.push_back(',');
      if (m.lines[i].points.empty()) {
        // A nested empty member has no leading space, as it follows a parenthesis or comma:
        // MULTILINESTRING(EMPTY,(0 0,1 1)).
        out += "EMPTY";
      } else {
        points(out, m.lines[i].points);
      }
    }
    out.push_back(')');
  }
  void operator()(const GeoMultiPolygon& m) const {
    out += "MULTIPOLYGON";
    if (m.polygons.empty()) {
      out += " EMPTY";
      return;
    }
    out.push_back('(');
    for (std::size_t i = 0; i < m.polygons.size(); ++i) {
      if (i != 0) out.push_back(',');
      if (polygon_empty(m.polygons[i])) {
        out += "EMPTY";
      } else {
        polygon_body(out, m.polygons[i]);
      }
    }
    out.push_back(')');
  }
  void operator()(const GeoGeometryCollection& c) const {
    out += "GEOMETRYCOLLECTION";
    if (c.members.empty()) {
      out += " EMPTY";
      return;
    }
    out.push_back('(');
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      if (i != 0) out.push_back(',');
      write(out, c.members[i]);
    }
    out.push_back(')');
  }
  void operator()(const GeoRect& r) const { (*this)(rect_polygon(r)); }
  void operator()(const GeoTriangle& t) const { (*this)(triangle_polygon(t)); }
};

// An alternative that no overload accepts stops the build here.
void write(std::string& out, const Geometry& g) { std::visit(Writer{out}, g.kind); }

}  // namespace

std::string geometry_to_wkt(const Geometry& geometry) {
  std::string out;
  write(out, geometry);
  return out;
}

std::string wkt_number(double value) {
  std::string out;
  number(out, value);
  return out;
}

}  // namespace tarnel::engine::cypher
