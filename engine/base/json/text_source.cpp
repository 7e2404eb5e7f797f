/*
 * Decodes JSON text on demand over one reader, which holds the position that the methods share. A
 * key's colon is left unread: next_key() only sets a flag, and the next call that wants a value
 * reads the colon through take_colon(). Each begin_array() or begin_object() that succeeds pushes
 * a flag that the first step inside clears and the matching end call pops. An enum in object form
 * enters a nesting level without pushing a flag, so it is closed by end_enum(); end_object() would
 * pop the flag of the container around it.
 */
#include "engine/base/json/text_source.h"

#include "engine/base/json/decode.h"

namespace tarnel::engine::json {
namespace {

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

// The flag is cleared before parsing, so peek() followed by scalar() reads the colon once.
DecodeStatus TextSource::take_colon() {
  if (!colon_pending_) return {};
  colon_pending_ = false;
  return reader_.parse_colon();
}

// Judges by the first byte alone and leaves the value unread: "tru" is reported as Bool here and
// fails only in scalar().
DecodeResult<ValueKind> TextSource::peek() {
  if (auto st = take_colon(); !st) return std::unexpected(std::move(st).error());
  auto c = reader_.peek_non_ws();
  if (!c) return std::unexpected(reader_.peek_error(syntax::kEofValue));
  switch (*c) {
    case '"':
      return ValueKind::String;
    case 't':
    case 'f':
      return ValueKind::Bool;
    case 'n':
      return ValueKind::Null;
    case '[':
      return ValueKind::Array;
    case '{':
      return ValueKind::Object;
    default:
      if (starts_number(*c)) return ValueKind::Number;
      return std::unexpected(reader_.peek_error(syntax::kExpectedValue));
  }
}

DecodeResult<Scalar> TextSource::scalar() {
  if (auto st = take_colon(); !st) return std::unexpected(std::move(st).error());
  auto c = reader_.peek_non_ws();
  if (!c) return std::unexpected(reader_.peek_error(syntax::kEofValue));
  Scalar s;
  switch (*c) {
    case '"': {
      auto text = reader_.parse_string();
      if (!text) return std::unexpected(std::move(text).error());
      s.kind = ValueKind::String;
      s.text = *text;
      return s;
    }
    case 't':
    case 'f': {
      const bool v = *c == 't';
      if (auto st = reader_.parse_literal(v ? "true" : "false"); !st) {
        return std::unexpected(std::move(st).error());
      }
      s.kind = ValueKind::Bool;
      s.boolean = v;
      return s;
    }
    case 'n':
      if (auto st = reader_.parse_literal("null"); !st) {
        return std::unexpected(std::move(st).error());
      }
      s.kind = ValueKind::Null;
      return s;
    // An array or object also ends up here and is refused, since '[' and '{' start no number.
    default:
      if (starts_number(*c)) {
        auto n = reader_.parse_number();
        if (!n) return std::unexpected(std::move(n).error());
        s.kind = ValueKind::Number;
        s.number = *n;
        return s;
      }
      return std::unexpected(reader_.peek_error(syntax::kExpectedValue));
  }
}

// Requires that peek() reported an Array: the byte eaten is not checked here.
DecodeStatus TextSource::begin_array() {
  if (auto st = take_colon(); !st) return st;
  (void)reader_.peek_non_ws();
  // A failing enter() returns before the bracket is eaten and the flag pushed, so first_ gains no
  // entry.
  if (auto st = reader_.enter(); !st) return st;
  reader_.eat();
  first_.push_back(true);
  return {};
}

// For [1,2] the reader is told first = true once, then false, which lets it tell where a comma is
// due.
DecodeResult<bool> TextSource::next_element() {
  const bool first = !first_.empty() && first_.back();
  auto more = reader_.has_next_element(first);
  if (!first_.empty()) first_.back() = false;
  return more;
}

DecodeStatus TextSource::end_array(std::size_t) {
  reader_.leave();
  // Uncovers the flag of the enclosing container, whose own iteration then continues.
  if (!first_.empty()) first_.pop_back();
  return reader_.end_array();
}

DecodeStatus TextSource::begin_object() {
  if (auto st = take_colon(); !st) return st;
  (void)reader_.peek_non_ws();
  if (auto st = reader_.enter(); !st) return st;
  reader_.eat();
  first_.push_back(true);
  return {};
}

DecodeResult<std::optional<std::string_view>> TextSource::next_key() {
  const bool first = !first_.empty() && first_.back();
  auto key = reader_.next_key(first);
  if (!first_.empty()) first_.back() = false;
  // At the closing brace the result holds no key, so no colon is awaited.
  if (key && *key) colon_pending_ = true;
  return key;
}

// Call between next_key() and the member's value. For the key "12" it parses 12 from the text,
// requires the closing quote right after it, and returns to where next_key() stopped; "12x" is
// refused at the x. The position is restored only on success.
DecodeResult<Number> TextSource::key_integer(std::string_view, KeyRange range) {
  // Read the number in place, after the key's opening quote, so that refusals point into the key.
  const std::size_t after_key = reader_.index();
  reader_.seek(reader_.last_key_start() + 1);
  auto c = reader_.peek();
  if (!c || !(*c == '-' || (*c >= '0' && *c <= '9'))) {
    return std::unexpected(reader_.error(syntax::kExpectedNumericKey));
  }
  auto n = reader_.parse_number();
  if (!n) return std::unexpected(std::move(n).error());
  if (auto refused = check_key_range(*n, range)) {
    return std::unexpected(reader_.fix(std::move(*refused)));
  }
  if (reader_.peek() != '"')
    return std::unexpected(reader_.peek_error(syntax::kExpectedNumericKey));
  reader_.seek(after_key);
  return *n;
}

DecodeStatus TextSource::end_object() {
  // After a refused key the colon is still unread; closing then fails and the caller keeps its
  // own error.
  colon_pending_ = false;
  reader_.leave();
  if (!first_.empty()) first_.pop_back();
  return reader_.end_object();
}

// Without take_colon() the reader would meet ':' where the skipped value should start.
DecodeStatus TextSource::skip() {
  if (auto st = take_colon(); !st) return st;
  return reader_.skip_value();
}

DecodeResult<Content> TextSource::buffer() {
  if (auto st = take_colon(); !st) return std::unexpected(std::move(st).error());
  return reader_.read_content();
}

// "A" gives the name A and false. {"A":1} gives A and true, with the reader left before the colon;
// the caller then reads the value and calls end_enum().
DecodeResult<EnumHead> TextSource::enum_head() {
  if (auto st = take_colon(); !st) return std::unexpected(std::move(st).error());
  auto c = reader_.peek_non_ws();
  if (!c) return std::unexpected(reader_.peek_error(syntax::kEofValue));
  if (*c == '"') {
    auto name = reader_.parse_string();
    if (!name) return std::unexpected(std::move(name).error());
    return EnumHead{std::string(*name), false};
  }
  if (*c != '{') return std::unexpected(reader_.peek_error(syntax::kExpectedValue));
  if (auto st = reader_.enter(); !st) return std::unexpected(std::move(st).error());
  reader_.eat();
  auto k = reader_.peek_non_ws();
  if (!k) return std::unexpected(reader_.peek_error(syntax::kEofValue));
  if (*k == '"') {
    auto name = reader_.parse_string();
    if (!name) return std::unexpected(std::move(name).error());
    colon_pending_ = true;
    return EnumHead{std::string(*name), true};
  }
  if (*k == '}') return std::unexpected(reader_.peek_error(syntax::kExpectedValue));
  // JSON text has no keys but strings: whatever else stands there is the reader's syntax error.
  return std::unexpected(reader_.peek_error(syntax::kKeyMustBeString));
}

DecodeStatus TextSource::unit() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind == ValueKind::Null) {
    // peek() left the null unread, so it is consumed here.
    auto s = scalar();
    if (!s) return std::unexpected(std::move(s).error());
    return {};
  }
  return std::unexpected(refuse_type(*this, expect::kUnit));
}

// Accepts exactly one member: in {"A":1,"B":2} the comma after 1 is refused.
DecodeStatus TextSource::end_enum() {
  reader_.leave();
  auto c = reader_.peek_non_ws();
  if (c == '}') {
    reader_.eat();
    return {};
  }
  if (c) return std::unexpected(reader_.error(syntax::kExpectedValue));
  return std::unexpected(reader_.error(syntax::kEofObject));
}

}  // namespace tarnel::engine::json
