/*
 * Reads typed values out of text. parse_scalar_literal tries one reading after another and falls
 * back to the trimmed text itself, so it has no failure result. List- and map-shaped texts lose
 * their outer brackets, are cut by split_top_level_commas and pass through that same function
 * piece by piece, so a nested list or map stays a String. Query vectors take a separate, stricter
 * path that stops with a message at the first bad number. The pieces of a split are views into the
 * input, which must outlive them.
 */
#include "engine/graph/cypher/values/value_coercions.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/base/float_text.h"
#include "engine/base/white_space.h"
#include "engine/graph/cypher/values/text_form.h"

namespace tarnel::engine::cypher {
namespace {

// The scanning state shared by the splitter and the colon search of map texts.
class TopLevelScanner {
 public:
  // Feeds the byte at `i` of `text`; true when it stands outside quotes and brackets.
  bool at_top_level(std::string_view text, std::size_t i) {
    // Quote and depth carry over from byte to byte, so the bytes of a text must be fed once each,
    // in order, from index 0. Quotes and brackets are themselves not top level, the closing ones
    // included. In a,[b,c] the first comma answers true and the second false, since the depth is
    // then 1.
    const char c = text[i];
    // Inside a quoted run, brackets and the other quote character are plain text and leave the
    // depth alone.
    if (quote_ != 0) {
      if (c == quote_ && !(i > 0 && text[i - 1] == '\\')) quote_ = 0;
      return false;
    }
    switch (c) {
      case '"':
      case '\'':
        quote_ = c;
        return false;
      case '(':
      case '[':
      case '{':
        ++depth_;
        return false;
      case ')':
      case ']':
      case '}':
        --depth_;
        return false;
      default:
        return depth_ == 0;
    }
  }

 private:
  char quote_ = 0;
  long depth_ = 0;  // may go below zero on unbalanced text
};

// Refusing empty text makes a lone "+" or "-" fail in the callers, which strip the sign first.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint32_t> read_node_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint32_t index = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), index);
  // An index beyond 32 bits, such as 4294967296, is reported as out of range here and gives none.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return index;
}

// Takes the text between the quotes. '__nref:7' becomes node reference 7, while '__nref:x' or an
// index that does not fit falls through and stays an ordinary String.
Value quoted_literal(std::string_view inner) {
  constexpr std::string_view kNodeRefPrefix = "__nref:";
  if (inner.size() >= kNodeRefPrefix.size() && inner.starts_with(kNodeRefPrefix)) {
    if (auto index = read_node_index(inner.substr(kNodeRefPrefix.size()))) {
      return Value::node_ref(*index);
    }
  }
  std::string text;
  text.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // The escaped character is copied as it stands, so \n gives the letter n and not a line break.
    // A backslash in last place has nothing to escape and is kept.
    if (inner[i] == '\\' && i + 1 < inner.size()) {
      text += inner[++i];
    } else {
      text += inner[i];
    }
  }
  return Value::string(text);
}

// Only the first argument is folded, so the second must already be in lower case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> read_int64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!all_digits(text)) return std::nullopt;
  // Read the magnitude as unsigned so that the smallest integer, whose magnitude has no positive
  // Int64, reads too.
  std::uint64_t magnitude = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  if (negative) {
    if (magnitude > kMaxMagnitude) return std::nullopt;
    // For -9223372036854775808 the magnitude is 2^63. Unsigned 0 - 2^63 wraps to 2^63 again, which
    // converts to the smallest Int64; negating in the signed type would overflow for this value.
    return static_cast<std::int64_t>(0 - magnitude);
  }
  // The positive range ends one earlier than the negative one. 9223372036854775808 gives none
  // here, and parse_scalar_literal then tries it as a float.
  if (magnitude >= kMaxMagnitude) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> read_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::optional<double> magnitude;
  // The sign is already gone at this point, so "-inf" and "+Infinity" match the bare words; it is
  // put back on the result.
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_ascii_case(text, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else {
    magnitude = read_decimal_double(text);
  }
  if (!magnitude) return std::nullopt;
  return negative ? -*magnitude : *magnitude;
}

std::vector<std::string_view> split_top_level_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  TopLevelScanner scanner;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The scanner call must stay on the left of the && so that it sees every byte. With the
    // operands swapped it would be fed commas only and would miss quotes and brackets.
    if (scanner.at_top_level(text, i) && text[i] == ',') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The order of the attempts decides the kind. Integers come before floats, since "1" would also
// read as a float. The numeric words come before the text fallback, so a bare nan is a Float64 and
// only a quoted 'nan' is a String. The comparison with true, false and null is exact, so True
// stays text.
Value parse_scalar_literal(std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  if (text.empty()) return Value::null();
  if (auto i = read_int64(text)) return Value::int64(*i);
  if (auto f = read_float(text)) return Value::float64(*f);
  if (text == "true") return Value::boolean(true);
  if (text == "false") return Value::boolean(false);
  if (text == "null") return Value::null();
  // The length test keeps a single quote character from counting as both its own opening and
  // closing quote, which would make size() - 2 wrap around.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front()) {
    return quoted_literal(text.substr(1, text.size() - 2));
  }
  return Value::string(text);
}

std::vector<Value> value_to_list(const Value& value) {
  if (value.kind() == ValueKind::List) return value.as_list();
  if (value.kind() != ValueKind::String) return {};
  const std::string_view text = trim_white_space(value.as_string());
  if (text.size() < 2 || text.front() != '[' || text.back() != ']' || text == "[]") return {};
  std::vector<Value> items;
  // "[1, [2, 3]]" gives the Int64 1 and the String "[2, 3]", because the inner comma is not at top
  // level.
  for (std::string_view piece : split_top_level_commas(text.substr(1, text.size() - 2))) {
    items.push_back(parse_scalar_literal(piece));
  }
  return items;
}

std::optional<Value> map_text_get(std::string_view raw, std::string_view key) {
  const std::string_view text = trim_white_space(raw);
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') return std::nullopt;
  const std::string_view body = text.substr(1, text.size() - 2);
  if (trim_white_space(body).empty()) return std::nullopt;
  for (std::string_view entry : split_top_level_commas(body)) {
    // Each entry gets a fresh scanner, as its indexes start again at 0. The search stops at the
    // first top-level colon, so further colons belong to the value.
    TopLevelScanner scanner;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < entry.size(); ++i) {
      if (scanner.at_top_level(entry, i) && entry[i] == ':') {
        colon = i;
        break;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    const Value name = parse_scalar_literal(entry.substr(0, colon));
    // Keys are read as literals too, so name and 'name' both match name. When a key occurs twice,
    // the first entry wins.
    if (name.kind() == ValueKind::String && name.as_string() == key) {
      return parse_scalar_literal(entry.substr(colon + 1));
    }
  }
  return std::nullopt;
}

Result<float, std::string> parse_vector_component(std::string_view raw) {
  const std::string_view piece = trim_white_space(raw);
  std::string_view digits = piece;
  // std::from_chars accepts a leading minus but no plus, so the plus is taken off by hand.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  float value = 0.0f;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A second sign after an explicit plus is not a number.
  const bool signed_twice = digits.size() != piece.size() && digits.starts_with('-');
  // The end pointer check refuses trailing characters such as the x in "1.5x", and the error code
  // refuses numbers outside the float range.
  if (digits.empty() || signed_twice || res.ec != std::errc() ||
      res.ptr != digits.data() + digits.size()) {
    return std::unexpected(fmt::format("vector_score(): cannot parse '{}' as a number", piece));
  }
  return value;
}

Result<std::vector<float>, std::string> parse_query_vector_text(std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    return std::unexpected(
        std::string("vector_score(): query vector must be a list like [1.0, 2.0, ...]"));
  }
  std::vector<float> vector;
  if (text == "[]") return vector;
  std::string_view body = text.substr(1, text.size() - 2);
  while (true) {
    const std::size_t comma = body.find(',');
    TARNEL_TRY(const float component, parse_vector_component(body.substr(0, comma)));
    vector.push_back(component);
    // This exit must come before the prefix is removed: npos + 1 wraps to 0, so the body would
    // never shrink and the loop would not end.
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
  return vector;
}

Value value_to_text_or_null(Value value) {
  if (value.kind() == ValueKind::String || value.is_null()) return value;
  return Value::string(value_text_form(value));
}

std::optional<std::string> yield_output_name(std::span<const YieldItem> items,
                                             std::string_view column) {
  for (const YieldItem& item : items) {
    if (item.name == column) return item.alias.value_or(item.name);
  }
  return std::nullopt;
}

std::optional<std::string> param_string(const PropMap& params, std::string_view name) {
  for (const PropEntry& entry : params.entries()) {
    if (entry.name != name) continue;
    // The first entry with the name settles the answer; a later one is not looked at.
    if (entry.value.kind() != ValueKind::String) return std::nullopt;
    return std::string(entry.value.as_string());
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
