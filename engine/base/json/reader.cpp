/*
 * Walks JSON text with one forward index, turning it into strings, numbers and content trees or
 * just checking its form. A caller peeks at the next byte and picks the matching parse method; for
 * a container it calls enter, consumes the opening bracket, loops on has_next_element or next_key,
 * then calls leave and end_array or end_object. skip_value and read_content run that protocol
 * recursively. Errors take their line and column from the index at the moment they are made, so
 * how far a method advances before failing decides the position reported. Escaped strings share
 * scratch_, so their text must be copied before another string is read.
 */
#include "engine/base/json/reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "engine/base/json/decode.h"
#include "engine/base/utf8.h"

namespace tarnel::engine::json {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

DecodeError at(std::string_view text, std::size_t index, std::string_view message) {
  // Every error the reader makes itself is a syntax error; `fix` takes only the position.
  DecodeError e{std::string(message), 1, 0, {}, true};
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      e.column = 0;
    } else {
      ++e.column;
    }
  }
  return e;
}

// Appends the code point as one to four UTF-8 bytes, so U+20AC becomes E2 82 AC. Surrogates would
// come out as invalid three-byte sequences; parse_escape rejects or pairs them before calling
// this.
void push_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number's text (valid JSON form) is too large rather than too small to be a double:
// the decimal exponent of its first significant digit is positive.
bool overflows(std::string_view text) {
  std::size_t i = text[0] == '-' ? 1 : 0;
  std::size_t int_end = i;
  while (int_end < text.size() && is_digit(text[int_end])) ++int_end;
  long long first_exp = 0;
  bool found = false;
  for (std::size_t j = i; j < int_end; ++j) {
    if (text[j] != '0') {
      // For 123.4 the first nonzero digit is two places left of the units, giving exponent 2.
      first_exp = static_cast<long long>(int_end - j) - 1;
      found = true;
      break;
    }
  }
  std::size_t k = int_end;
  if (!found && k < text.size() && text[k] == '.') {
    for (++k; k < text.size() && is_digit(text[k]); ++k) {
      if (text[k] != '0') {
        // For 0.005 the digit is three places past int_end, giving exponent -3.
        first_exp = -static_cast<long long>(k - int_end);
        found = true;
        break;
      }
    }
  }
  // With no nonzero digit the value is zero whatever the exponent says, as in 0e999.
  if (!found) return false;
  long long written = 0;
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::size_t p = e + 1;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    for (; p < text.size(); ++p) {
      // Stops growing near a billion so that a very long exponent cannot overflow `written`; only
      // the sign of the final sum matters.
      if (written < 1'000'000'000) written = written * 10 + (text[p] - '0');
    }
    if (negative) written = -written;
  }
  // The written exponent shifts the digit's place: 0.001e400 gives -3 + 400 = 397, too large,
  // while 1e-400 gives -400, too small.
  return first_exp + written > 0;
}

}  // namespace

std::optional<char> Reader::peek_non_ws() {
  while (index_ < text_.size() && is_ws(text_[index_])) ++index_;
  return peek();
}

DecodeError Reader::error(std::string_view message) const { return at(text_, index_, message); }

// Counts the next byte as already read, so the column lands on the offending character. At the end
// of the text there is none, and the result equals that of error().
DecodeError Reader::peek_error(std::string_view message) const {
  return at(text_, std::min(text_.size(), index_ + 1), message);
}

// An error that already has a position keeps it, so an outer caller cannot overwrite the more
// exact place found deeper down.
DecodeError Reader::fix(DecodeError e) const {
  if (e.has_position()) return e;
  DecodeError positioned = at(text_, index_, "");
  e.line = positioned.line;
  e.column = positioned.column;
  return e;
}

DecodeResult<std::uint16_t> Reader::hex_escape() {
  if (text_.size() - index_ < 4) {
    // A cut-off escape is reported at the end of the text, not where its digits began.
    index_ = text_.size();
    return std::unexpected(error(syntax::kEofString));
  }
  int value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(text_[index_ + i]);
    if (d < 0) valid = false;
    value = value * 16 + (d < 0 ? 0 : d);
  }
  index_ += 4;
  if (!valid) return std::unexpected(error(syntax::kInvalidEscape));
  return static_cast<std::uint16_t>(value);
}

// Starts just after the backslash and appends the decoded character to scratch_. The escape letter
// is consumed before it is judged, so an invalid one is included in the reported position.
DecodeStatus Reader::parse_escape() {
  if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofString));
  const char c = text_[index_++];
  switch (c) {
    case '"':
      scratch_ += '"';
      return {};
    case '\\':
      scratch_ += '\\';
      return {};
    case '/':
      scratch_ += '/';
      return {};
    case 'b':
      scratch_ += '\b';
      return {};
    case 'f':
      scratch_ += '\f';
      return {};
    case 'n':
      scratch_ += '\n';
      return {};
    case 'r':
      scratch_ += '\r';
      return {};
    case 't':
      scratch_ += '\t';
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(error(syntax::kInvalidEscape));
  }
  auto first = hex_escape();
  if (!first) return std::unexpected(std::move(first).error());
  const std::uint16_t n1 = *first;
  // A trailing surrogate cannot come first; only D800 to DBFF may open a pair.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return std::unexpected(error(syntax::kLoneLeadingSurrogate));
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    push_code_point(scratch_, n1);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofString));
    if (text_[index_++] != expected) {
      return std::unexpected(error(syntax::kUnexpectedEndOfHexEscape));
    }
  }
  auto second = hex_escape();
  if (!second) return std::unexpected(std::move(second).error());
  const std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return std::unexpected(error(syntax::kLoneLeadingSurrogate));
  // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x3D << 10 = 0xF400, plus
  // 0x200 is 0xF600, plus 0x10000 is U+1F600.
  push_code_point(scratch_,
                  ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000);
  return {};
}

// Scans runs of ordinary bytes. With no escape the result is a slice of the input; otherwise each
// run and each decoded escape is appended to scratch_ and the result views that.
DecodeResult<std::string_view> Reader::parse_string() {
  ++index_;  // the opening quote
  bool escaped = false;
  std::size_t start = index_;
  while (true) {
    while (index_ < text_.size()) {
      // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be
      // negative and be taken for control characters.
      const auto b = static_cast<unsigned char>(text_[index_]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++index_;
    }
    if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofString));
    const char c = text_[index_];
    if (c == '"') {
      std::string_view result;
      if (escaped) {
        scratch_.append(text_.substr(start, index_ - start));
        result = scratch_;
      } else {
        result = text_.substr(start, index_ - start);
      }
      // The closing quote is consumed before the UTF-8 check, so a bad string is reported at the
      // position after it.
      ++index_;
      if (!is_valid_utf8(result)) return std::unexpected(error(syntax::kInvalidUnicodeCodePoint));
      return result;
    }
    if (c == '\\') {
      // Cleared at the first escape only; later escapes in the same string must keep the pieces
      // collected so far.
      if (!escaped) scratch_.clear();
      escaped = true;
      scratch_.append(text_.substr(start, index_ - start));
      ++index_;
      if (auto st = parse_escape(); !st) return std::unexpected(std::move(st).error());
      // The next run begins after the escape, so its raw characters are never copied.
      start = index_;
      continue;
    }
    ++index_;
    return std::unexpected(error(syntax::kControlCharacter));
  }
}

// Checks the JSON grammar and gathers the integer digits in one pass. Plain integers are built
// from that sum; a fraction, an exponent or a sum beyond 64 bits sends the whole text through
// std::from_chars instead.
DecodeResult<Number> Reader::scan_number(bool value) {
  const std::size_t start = index_;
  bool positive = true;
  if (peek() == '-') {
    ++index_;
    positive = false;
  }
  if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofValue));
  const char first = text_[index_++];
  std::uint64_t significand = 0;
  bool is_float = false;
  if (first == '0') {
    // A leading zero must stand alone, so 01 is refused while 0, 0.5 and 0e1 go on.
    if (index_ < text_.size() && is_digit(text_[index_])) {
      return std::unexpected(peek_error(syntax::kInvalidNumber));
    }
  } else if (is_digit(first)) {
    significand = static_cast<std::uint64_t>(first - '0');
    while (index_ < text_.size() && is_digit(text_[index_])) {
      const auto d = static_cast<std::uint64_t>(text_[index_] - '0');
      if (!is_float) {
        // Tests whether the next step would overflow before taking it. With significand
        // 1844674407370955161, a digit 5 still fits and gives the largest 64-bit value, while a
        // digit 6 turns the number into a double. After that the remaining digits are only stepped
        // over.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
          is_float = true;  // beyond 64 bits: read as a double
        } else {
          significand = significand * 10 + d;
        }
      }
      ++index_;
    }
  } else {
    return std::unexpected(error(syntax::kInvalidNumber));
  }
  if (index_ < text_.size() && text_[index_] == '.') {
    ++index_;
    is_float = true;
    if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofValue));
    // At least one digit must follow the point, so 1. and 1.e5 are refused.
    if (!is_digit(text_[index_])) return std::unexpected(peek_error(syntax::kInvalidNumber));
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  }
  if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
    ++index_;
    is_float = true;
    if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
    if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofValue));
    if (!is_digit(text_[index_++])) return std::unexpected(error(syntax::kInvalidNumber));
    while (index_ < text_.size() && is_digit(text_[index_])) ++index_;
  }
  // The form is proven by now. Skipping stops before conversion, so 1e400 passes here although
  // parse_number refuses it.
  if (!value) return Number();
  if (!is_float) {
    if (positive) return Number::from_u64(significand);
    // An integer has no negative zero, so -0 becomes a double to keep its sign.
    if (significand == 0) return Number::from_f64(-0.0);
    // The negative range reaches one further than the positive: -9223372036854775808 still fits.
    // Subtracting from 0 in unsigned arithmetic gives its bit pattern without negating a value
    // that int64 cannot hold.
    if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      return Number::from_i64(static_cast<std::int64_t>(0 - significand));
    }
    // The magnitude fits in 64 unsigned bits but the negative value is below the int64 range.
    return Number::from_f64(-static_cast<double>(significand));
  }
  const std::string_view number_text = text_.substr(start, index_ - start);
  double d = 0;
  auto r = std::from_chars(number_text.data(), number_text.data() + number_text.size(), d);
  // from_chars gives the same code for too large and too small and leaves d unset, so the text
  // itself decides: too large is an error, too small becomes a zero with the written sign.
  if (r.ec == std::errc::result_out_of_range) {
    if (overflows(number_text)) return std::unexpected(error(syntax::kNumberOutOfRange));
    d = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc()) {
    return std::unexpected(error(syntax::kInvalidNumber));
  }
  return Number::from_f64(d);
}

DecodeResult<Number> Reader::parse_number() { return scan_number(true); }

// The caller has matched the first byte by peeking, so comparison starts at the second. A
// mismatching byte is consumed and counts in the error position.
DecodeStatus Reader::parse_literal(std::string_view word) {
  ++index_;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (index_ >= text_.size()) return std::unexpected(error(syntax::kEofValue));
    if (text_[index_++] != word[i]) return std::unexpected(error(syntax::kExpectedIdent));
  }
  return {};
}

DecodeStatus Reader::parse_colon() {
  auto c = peek_non_ws();
  if (c == ':') {
    ++index_;
    return {};
  }
  if (c) return std::unexpected(peek_error(syntax::kExpectedColon));
  return std::unexpected(peek_error(syntax::kEofObject));
}

// Called before the opening bracket is consumed, so a refusal points at that bracket. A refused
// call leaves depth_ unchanged and must not be matched by leave().
DecodeStatus Reader::enter() {
  if (depth_ >= max_depth_) return std::unexpected(peek_error(syntax::kRecursionLimit));
  ++depth_;
  return {};
}

DecodeResult<bool> Reader::has_next_element(bool first) {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofList));
  // The bracket stays unread; end_array consumes it.
  if (*c == ']') return false;
  // A comma before the first element is not consumed: the call answers true and the value reader
  // that follows meets the comma and refuses it.
  if (*c == ',' && !first) {
    ++index_;
    c = peek_non_ws();
  } else if (!first) {
    return std::unexpected(peek_error(syntax::kExpectedListCommaOrEnd));
  }
  if (!c) return std::unexpected(peek_error(syntax::kEofValue));
  // Reached only after a comma, since a bracket without one has returned above.
  if (*c == ']') return std::unexpected(peek_error(syntax::kTrailingComma));
  return true;
}

DecodeResult<std::optional<std::string_view>> Reader::next_key(bool first) {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofObject));
  if (*c == '}') return std::optional<std::string_view>();
  if (*c == ',' && !first) {
    ++index_;
    c = peek_non_ws();
  } else if (!first) {
    return std::unexpected(peek_error(syntax::kExpectedObjectCommaOrEnd));
  }
  if (!c) return std::unexpected(peek_error(syntax::kEofValue));
  if (*c == '"') {
    // Noted before parse_string moves the index, so that a caller can seek back to the key.
    last_key_start_ = index_;
    auto key = parse_string();
    if (!key) return std::unexpected(std::move(key).error());
    return std::optional<std::string_view>(*key);
  }
  if (*c == '}') return std::unexpected(peek_error(syntax::kTrailingComma));
  return std::unexpected(peek_error(syntax::kKeyMustBeString));
}

// Also serves a caller that stops before the last element. A comma here is looked past only to
// choose the message: "trailing comma" if the bracket follows, "trailing characters" if another
// element does.
DecodeStatus Reader::end_array() {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofList));
  if (*c == ']') {
    ++index_;
    return {};
  }
  if (*c == ',') {
    ++index_;
    if (peek_non_ws() == ']') return std::unexpected(peek_error(syntax::kTrailingComma));
  }
  return std::unexpected(peek_error(syntax::kTrailingCharacters));
}

DecodeStatus Reader::end_object() {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofObject));
  if (*c == '}') {
    ++index_;
    return {};
  }
  if (*c == ',') return std::unexpected(peek_error(syntax::kTrailingComma));
  return std::unexpected(peek_error(syntax::kTrailingCharacters));
}

// Recurses once per nesting level, with enter() bounding the stack depth. Strings still get their
// full escape and UTF-8 checks.
DecodeStatus Reader::skip_value() {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofValue));
  switch (*c) {
    case '"': {
      auto s = parse_string();
      if (!s) return std::unexpected(std::move(s).error());
      return {};
    }
    case 't':
      return parse_literal("true");
    case 'f':
      return parse_literal("false");
    case 'n':
      return parse_literal("null");
    case '[': {
      if (auto st = enter(); !st) return st;
      ++index_;
      bool first = true;
      while (true) {
        auto more = has_next_element(first);
        first = false;
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) break;
        if (auto st = skip_value(); !st) return st;
      }
      // The level is given back before the closing bracket is checked, as read_content does too.
      leave();
      return end_array();
    }
    case '{': {
      if (auto st = enter(); !st) return st;
      ++index_;
      bool first = true;
      while (true) {
        auto key = next_key(first);
        first = false;
        if (!key) return std::unexpected(std::move(key).error());
        if (!*key) break;
        if (auto st = parse_colon(); !st) return st;
        if (auto st = skip_value(); !st) return st;
      }
      leave();
      return end_object();
    }
    default:
      if (*c == '-' || is_digit(*c)) {
        auto n = scan_number(false);
        if (!n) return std::unexpected(std::move(n).error());
        return {};
      }
      return std::unexpected(peek_error(syntax::kExpectedValue));
  }
}

// Follows the same steps as skip_value but builds an owned tree, so the result does not depend on
// scratch_ or on the input staying alive.
DecodeResult<Content> Reader::read_content() {
  auto c = peek_non_ws();
  if (!c) return std::unexpected(peek_error(syntax::kEofValue));
  switch (*c) {
    case '"': {
      auto s = parse_string();
      if (!s) return std::unexpected(std::move(s).error());
      // Copied because the view may point into scratch_, which the next escaped string overwrites.
      return Content(std::string(*s));
    }
    case 't':
      if (auto st = parse_literal("true"); !st) return std::unexpected(std::move(st).error());
      return Content(true);
    case 'f':
      if (auto st = parse_literal("false"); !st) return std::unexpected(std::move(st).error());
      return Content(false);
    case 'n':
      if (auto st = parse_literal("null"); !st) return std::unexpected(std::move(st).error());
      return Content();
    case '[': {
      if (auto st = enter(); !st) return std::unexpected(std::move(st).error());
      ++index_;
      Content::Elements elements;
      bool first = true;
      while (true) {
        auto more = has_next_element(first);
        first = false;
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) break;
        auto item = read_content();
        if (!item) return item;
        elements.push_back(std::move(*item));
      }
      leave();
      if (auto st = end_array(); !st) return std::unexpected(std::move(st).error());
      return Content(std::move(elements));
    }
    case '{': {
      if (auto st = enter(); !st) return std::unexpected(std::move(st).error());
      ++index_;
      Content::Entries entries;
      bool first = true;
      while (true) {
        auto key = next_key(first);
        first = false;
        if (!key) return std::unexpected(std::move(key).error());
        if (!*key) break;
        // The key must be copied before its value is read, since a string inside the value can
        // overwrite scratch_.
        std::string name(**key);
        if (auto st = parse_colon(); !st) return std::unexpected(std::move(st).error());
        auto item = read_content();
        if (!item) return item;
        // Repeated keys are kept as separate entries in their written order; nothing is merged or
        // refused here.
        entries.emplace_back(std::move(name), std::move(*item));
      }
      leave();
      if (auto st = end_object(); !st) return std::unexpected(std::move(st).error());
      return Content(std::move(entries));
    }
    default:
      if (*c == '-' || is_digit(*c)) {
        auto n = parse_number();
        if (!n) return std::unexpected(std::move(n).error());
        return Content(*n);
      }
      return std::unexpected(peek_error(syntax::kExpectedValue));
  }
}

// Call after the top-level value; in `1 2` the 2 is refused here.
DecodeStatus Reader::end_document() {
  if (peek_non_ws()) return std::unexpected(peek_error(syntax::kTrailingCharacters));
  return {};
}

DecodeResult<Value> parse_value(std::string_view text) { return decode_text<Value>(text); }

DecodeResult<Content> parse_content(std::string_view text) { return decode_text<Content>(text); }

}  // namespace tarnel::engine::json
