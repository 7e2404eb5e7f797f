/*
 * Turns WKT text into a Geometry by recursive descent with one token of lookahead. Tokenizer cuts
 * the text into words, numbers and punctuation on demand, and Parser pulls those tokens and builds
 * the geometry as it goes. The body readers start just after an opening parenthesis and consume
 * the closing one themselves, so their callers continue with the next token of the enclosing list.
 * The first ReadError ends the parse and is passed up unchanged until parse_wkt_geometry puts it
 * into the returned message.
 */
#include "engine/graph/cypher/geometry/wkt_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace tarnel::engine::cypher {
namespace {

// Depth starts at 0 and only collections add to it, so 65 nested levels pass and the next one
// fails. This bounds the recursion of geometry().
constexpr int kMaxDepth = 64;

enum class TokenKind { Word, Number, Open, Close, Comma, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string word;  // upper-cased ASCII, for words
  double number = 0.0;
};

Token token(TokenKind kind) {
  Token t;
  t.kind = kind;
  return t;
}

// The reader's own failure, before it is wrapped into the caller's text.
struct ReadError {
  std::string debug;  // InvalidWKT("...") or PointConversionError
};

ReadError invalid(std::string_view description) {
  return ReadError{fmt::format("InvalidWKT(\"{}\")", description)};
}

// Plain comparisons do not depend on the locale, as std::isspace does.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast is needed where char is signed, because bytes from 0x80 up are then negative.
bool is_non_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // Hands out the token held by peek() first, so that looking ahead neither loses nor reorders
  // input.
  Result<Token, ReadError> next() {
    if (peeked_) {
      Token t = std::move(*peeked_);
      peeked_.reset();
      return t;
    }
    return read();
  }

  // The pointer refers to peeked_ and is dead after the following next(), which clears it.
  // Repeated calls without a next() return the same token.
  Result<const Token*, ReadError> peek() {
    if (!peeked_) {
      auto t = read();
      if (!t) return std::unexpected(std::move(t.error()));
      peeked_ = std::move(*t);
    }
    return &*peeked_;
  }

 private:
  Result<Token, ReadError> read() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    // The position stays at the end, so further reads give End again.
    if (pos_ == text_.size()) return Token{};
    const char c = text_[pos_];
    if (c == '(' || c == ')' || c == ',') {
      ++pos_;
      return token(c == '(' ? TokenKind::Open : c == ')' ? TokenKind::Close : TokenKind::Comma);
    }
    // Non-ASCII bytes go to read_word, which reports them as part of a word rather than as a stray
    // character.
    if (is_ascii_letter(c) || is_non_ascii(c)) return read_word();
    if (is_digit(c) || c == '-' || c == '+' || c == '.') return read_number();
    return std::unexpected(invalid("Encountered unexpected character"));
  }

  // Digits are accepted after the first letter, so POINT2 is one unknown word and not POINT
  // followed by 2.
  Result<Token, ReadError> read_word() {
    Token t = token(TokenKind::Word);
    bool ascii = true;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_non_ascii(c)) {
        ascii = false;
      } else if (!is_ascii_letter(c) && !is_digit(c)) {
        break;
      }
      // Upper-casing here lets the parser compare with fixed names: point, Point and POINT give
      // the same word.
      t.word.push_back(is_ascii_letter(c) && c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c);
      ++pos_;
    }
    if (!ascii) return std::unexpected(invalid("Encountered non-ascii word"));
    return t;
  }

  // Takes the longest run of characters that can occur in a number and leaves the judgement to
  // from_chars.
  Result<Token, ReadError> read_number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (!is_digit(c) && c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+') break;
      ++pos_;
    }
    std::string_view digits = text_.substr(start, pos_ - start);
    // from_chars does not accept a leading plus sign.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    Token t = token(TokenKind::Number);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
    // Both checks are needed: 1-2 is one run that parses as 1 and stops early, while 1e999 is
    // consumed whole but is out of range.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
      return std::unexpected(invalid("Unable to parse input number as the desired output type"));
    }
    return t;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<Token> peeked_;
};

enum class Type {
  Point,
  LineString,
  Polygon,
  MultiPoint,
  MultiLineString,
  MultiPolygon,
  GeometryCollection
};

std::optional<Type> type_of(std::string_view word) {
  static constexpr std::pair<std::string_view, Type> kTypes[] = {
      {"POINT", Type::Point},
      {"LINESTRING", Type::LineString},
      {"POLYGON", Type::Polygon},
      {"MULTIPOINT", Type::MultiPoint},
      {"MULTILINESTRING", Type::MultiLineString},
      {"MULTIPOLYGON", Type::MultiPolygon},
      {"GEOMETRYCOLLECTION", Type::GeometryCollection},
  };
  for (const auto& [name, type] : kTypes) {
    if (word == name) return type;
  }
  return std::nullopt;
}

bool is_dimension(std::string_view word) { return word == "Z" || word == "M" || word == "ZM"; }

// A type word, possibly with its dimension joined to it (POINTZ, POLYGONZM).
std::optional<Type> type_with_dimension(std::string_view word, bool& has_dimension) {
  has_dimension = false;
  // The plain name is tried first. POINTZM does not match it, then loses ZM and matches POINT with
  // has_dimension set.
  if (auto t = type_of(word)) return t;
  for (const std::string_view suffix : {"ZM", "Z", "M"}) {
    if (word.size() > suffix.size() && word.ends_with(suffix)) {
      if (auto t = type_of(word.substr(0, word.size() - suffix.size()))) {
        has_dimension = true;
        return t;
      }
    }
  }
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : tokens_(text) {}

  Result<Geometry, ReadError> parse() {
    // Peeking first makes empty text fail with "Invalid WKT format"; geometry() would report "End
    // of stream".
    TARNEL_TRY(const Token* first, tokens_.peek());
    if (first->kind != TokenKind::Word) return std::unexpected(invalid("Invalid WKT format"));
    TARNEL_TRY(Geometry g, geometry(0));
    TARNEL_TRY(const Token* rest, tokens_.peek());
    // Without this check, POINT(1 2) POINT(3 4) would be accepted as its first geometry.
    if (rest->kind != TokenKind::End) {
      return std::unexpected(invalid("Unexpected token after the geometry"));
    }
    return g;
  }

 private:
  // Whether the geometry's body follows (true) or it is EMPTY (false).
  Result<bool, ReadError> open_or_empty() {
    // The token is consumed in both cases: after true the caller is inside the parentheses, after
    // false the geometry is complete.
    TARNEL_TRY(Token t, tokens_.next());
    if (t.kind == TokenKind::Word && t.word == "EMPTY") return false;
    if (t.kind == TokenKind::Open) return true;
    if (t.kind == TokenKind::End) return std::unexpected(invalid("End of stream"));
    if (t.kind == TokenKind::Word) {
      return std::unexpected(invalid("Unexpected word before open paren"));
    }
    return std::unexpected(invalid("Missing open parenthesis for type"));
  }

  // After an item of a list: true when another follows (a comma), false at the closing one.
  Result<bool, ReadError> comma_or_close() {
    // Consuming the closing parenthesis here leaves the list readers just past the end of their
    // own list.
    TARNEL_TRY(Token t, tokens_.next());
    if (t.kind == TokenKind::Comma) return true;
    if (t.kind == TokenKind::Close) return false;
    if (t.kind == TokenKind::End) return std::unexpected(invalid("End of stream"));
    return std::unexpected(invalid("Missing closing parenthesis for type"));
  }

  Result<double, ReadError> number(std::string_view which) {
    TARNEL_TRY(Token t, tokens_.next());
    if (t.kind == TokenKind::Number) return t.number;
    if (t.kind == TokenKind::End) return std::unexpected(invalid("End of stream"));
    return std::unexpected(invalid(fmt::format("Expected a number for the {} coordinate", which)));
  }

  // x y, then up to two more ordinates (z, m) that are dropped.
  Result<GeoPoint, ReadError> coordinate() {
    GeoPoint p;
    TARNEL_TRY(p.x, number("X"));
    TARNEL_TRY(p.y, number("Y"));
    for (int extra = 0;; ++extra) {
      // Only peeks, because the token that ends the point belongs to comma_or_close.
      TARNEL_TRY(const Token* t, tokens_.peek());
      if (t->kind != TokenKind::Number) break;
      // 1 2 3 4 passes with 3 and 4 dropped; a fifth number arrives with extra at 2 and fails.
      if (extra == 2) return std::unexpected(invalid("Too many coordinates"));
      TARNEL_TRY(Token dropped, tokens_.next());
      (void)dropped;
    }
    return p;
  }

  // "(x y, x y, ...)" after its opening parenthesis was read.
  Result<std::vector<GeoPoint>, ReadError> coordinates_body() {
    std::vector<GeoPoint> points;
    // The loop body runs before more is tested again, so at least one point is required and () is
    // an error.
    for (bool more = true; more;) {
      TARNEL_TRY(GeoPoint p, coordinate());
      points.push_back(p);
      TARNEL_TRY(more, comma_or_close());
    }
    return points;
  }

  // EMPTY or "(x y, ...)".
  Result<std::vector<GeoPoint>, ReadError> coordinate_list() {
    TARNEL_TRY(const bool body, open_or_empty());
    if (!body) return std::vector<GeoPoint>{};
    return coordinates_body();
  }

  Result<GeoPolygon, ReadError> polygon_body() {
    GeoPolygon polygon;
    bool first = true;
    for (bool more = true; more;) {
      TARNEL_TRY(GeoRing ring, coordinate_list());
      // Closes an open ring: 0 0, 4 0, 4 4 is stored as four points. An EMPTY ring stays empty,
      // and no minimum size is checked at this stage.
      if (!ring.empty() && (ring.front().x != ring.back().x || ring.front().y != ring.back().y)) {
        ring.push_back(ring.front());
      }
      // Position alone decides the role: the first ring is the exterior and later ones are holes,
      // whatever their orientation.
      if (first) {
        polygon.exterior = std::move(ring);
        first = false;
      } else {
        polygon.interiors.push_back(std::move(ring));
      }
      TARNEL_TRY(more, comma_or_close());
    }
    return polygon;
  }

  Result<GeoPolygon, ReadError> polygon() {
    TARNEL_TRY(const bool body, open_or_empty());
    if (!body) return GeoPolygon{};
    return polygon_body();
  }

  // A member of a MULTIPOINT: "(x y)", "x y" or EMPTY.
  Result<GeoPoint, ReadError> multi_point_member() {
    TARNEL_TRY(const Token* t, tokens_.peek());
    // The bare form leaves its comma or closing parenthesis to the caller; the parenthesised form
    // reads its own closing one below.
    if (t->kind == TokenKind::Number) return coordinate();
    TARNEL_TRY(const bool body, open_or_empty());
    // A GeoPoint has no empty value, so EMPTY is an error here, as it is for a single POINT.
    if (!body) return std::unexpected(ReadError{"PointConversionError"});
    TARNEL_TRY(GeoPoint p, coordinate());
    TARNEL_TRY(const bool more, comma_or_close());
    // MULTIPOINT((1 2, 3 4)) is refused, because an inner pair of parentheses holds a single
    // point.
    if (more) return std::unexpected(invalid("Missing closing parenthesis for type"));
    return p;
  }

  Result<Geometry, ReadError> geometry(int depth) {
    if (depth > kMaxDepth) return std::unexpected(invalid("Geometry nesting is too deep"));
    TARNEL_TRY(Token word, tokens_.next());
    if (word.kind == TokenKind::End) return std::unexpected(invalid("End of stream"));
    if (word.kind != TokenKind::Word) return std::unexpected(invalid("Invalid WKT format"));
    bool has_dimension = false;
    const std::optional<Type> type = type_with_dimension(word.word, has_dimension);
    if (!type) return std::unexpected(invalid("Invalid type encountered"));
    if (!has_dimension) {
      // Handles the detached spelling, as in POINT Z (1 2 3). The tag is only skipped:
      // coordinate() takes two to four numbers whatever it says. After a joined tag, a second one
      // is left for open_or_empty to reject.
      TARNEL_TRY(const Token* t, tokens_.peek());
      if (t->kind == TokenKind::Word && is_dimension(t->word)) {
        TARNEL_TRY(Token dimension, tokens_.next());
        (void)dimension;
      }
    }
    // From here on, body false means that EMPTY was read and no parenthesis is open.
    TARNEL_TRY(const bool body, open_or_empty());
    switch (*type) {
      case Type::Point: {
        if (!body) return std::unexpected(ReadError{"PointConversionError"});
        TARNEL_TRY(GeoPoint p, coordinate());
        TARNEL_TRY(const bool more, comma_or_close());
        if (more) return std::unexpected(invalid("Missing closing parenthesis for type"));
        return Geometry{p};
      }
      case Type::LineString: {
        if (!body) return Geometry{GeoLineString{}};
        TARNEL_TRY(auto points, coordinates_body());
        return Geometry{GeoLineString{std::move(points)}};
      }
      case Type::Polygon: {
        if (!body) return Geometry{GeoPolygon{}};
        TARNEL_TRY(GeoPolygon p, polygon_body());
        return Geometry{std::move(p)};
      }
      case Type::MultiPoint: {
        GeoMultiPoint multi;
        // Starting from body makes EMPTY skip the loop and yield no members, while an opened list
        // must hold at least one. The list types below work the same way.
        for (bool more = body; more;) {
          TARNEL_TRY(GeoPoint p, multi_point_member());
          multi.points.push_back(p);
          TARNEL_TRY(more, comma_or_close());
        }
        return Geometry{std::move(multi)};
      }
      case Type::MultiLineString: {
        GeoMultiLineString multi;
        for (bool more = body; more;) {
          TARNEL_TRY(auto points, coordinate_list());
          multi.lines.push_back(GeoLineString{std::move(points)});
          TARNEL_TRY(more, comma_or_close());
        }
        return Geometry{std::move(multi)};
      }
      case Type::MultiPolygon: {
        GeoMultiPolygon multi;
        for (bool more = body; more;) {
          TARNEL_TRY(GeoPolygon p, polygon());
          multi.polygons.push_back(std::move(p));
          TARNEL_TRY(more, comma_or_close());
        }
        return Geometry{std::move(multi)};
      }
      case Type::GeometryCollection: {
        GeoGeometryCollection collection;
        for (bool more = body; more;) {
          // The member reads its own type word, so a collection can mix kinds and nest; depth + 1
          // counts towards kMaxDepth.
          TARNEL_TRY(Geometry member, geometry(depth + 1));
          collection.members.push_back(std::move(member));
          TARNEL_TRY(more, comma_or_close());
        }
        return Geometry{std::move(collection)};
      }
    }
    // The listed types have all returned above; this covers the path after the switch.
    return std::unexpected(invalid("Invalid type encountered"));
  }

  Tokenizer tokens_;
};

}  // namespace

Result<Geometry, std::string> parse_wkt_geometry(std::string_view text) {
  auto parsed = Parser(text).parse();
  // POINT(1 gives Invalid WKT: InvalidWKT("End of stream"), and POINT EMPTY gives Invalid WKT:
  // PointConversionError.
  if (!parsed) return std::unexpected(fmt::format("Invalid WKT: {}", parsed.error().debug));
  // Moves the geometry out of the local result, which avoids copying its vectors.
  return std::move(*parsed);
}

}  // namespace tarnel::engine::cypher
