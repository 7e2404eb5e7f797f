#include "engine/base/json/writer.h"

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "engine/base/json/number_format.h"

namespace tarnel::engine::json {
namespace {

// 0: copied unchanged; otherwise the escape's second byte ('u' for \u00xx).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();
constexpr char kHex[] = "0123456789abcdef";

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Whether one of the eight bytes of `word` needs an escape: a byte below 0x20, `"` or `\`. Each
// test is exact for the word as a whole (a borrow can only follow a byte that already matched).
constexpr bool word_needs_escape(std::uint64_t word) {
  const std::uint64_t control = (word - kEveryByte * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kEveryByte * '"');
  const std::uint64_t backslash = word ^ (kEveryByte * '\\');
  return ((control | ((quote - kEveryByte) & ~quote) | ((backslash - kEveryByte) & ~backslash)) &
          kHighBits) != 0;
}

// Copies the `n` bytes at `from` to `to` without a call for the short texts of keys, names and
// numbers: two overlapping loads and stores cover every length up to twice their width.
inline void copy_short(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The index of the first byte of `text` at or after `from` that needs an escape, byte by byte.
std::size_t json_first_escape_bytewise(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (kEscape[static_cast<unsigned char>(text[i])] != 0) return i;
  }
  return text.size();
}

// The index of the first byte of a text longer than a word that needs an escape, or its size.
// Whole words are tested; the last one overlaps the word before it.
std::size_t json_first_escape_long(std::string_view text) {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word_needs_escape(word)) return json_first_escape_bytewise(text, i);
  }
  if (i == n) return n;
  std::uint64_t word;
  std::memcpy(&word, data + n - 8, 8);
  return word_needs_escape(word) ? json_first_escape_bytewise(text, i) : n;
}

// The index of the first byte of `text` that needs an escape, or its size. A text of at most a
// word (most keys and names) is tested as one word, padded with bytes that need no escape.
inline std::size_t json_first_escape(std::string_view text) {
  const std::size_t n = text.size();
  if (n > 8) return json_first_escape_long(text);
  if (n == 0) return 0;
  char padded[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  copy_short(padded, text.data(), n);
  std::uint64_t word;
  std::memcpy(&word, padded, 8);
  return word_needs_escape(word) ? json_first_escape_bytewise(text, 0) : n;
}

// `text` as a JSON string, one piece at a time from `from` on: its runs of plain bytes, then each
// escape sequence (the quote before `from` is already written).
WriteStatus write_json_string_pieces(ByteSink& sink, std::string_view text, std::size_t from) {
  std::size_t run_start = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char esc = kEscape[static_cast<unsigned char>(text[i])];
    if (esc == 0) continue;
    TARNEL_TRY_VOID(sink.append(text.substr(run_start, i - run_start)));
    if (esc == 'u') {
      const auto b = static_cast<unsigned char>(text[i]);
      const char seq[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      TARNEL_TRY_VOID(sink.append(std::string_view(seq, 6)));
    } else {
      const char seq[2] = {'\\', esc};
      TARNEL_TRY_VOID(sink.append(std::string_view(seq, 2)));
    }
    run_start = i + 1;
  }
  TARNEL_TRY_VOID(sink.append(text.substr(run_start)));
  return sink.append_byte('"');
}

// Lays out `head` (0 for none), then `text` quoted, then `tail` (0 for none) in the sink's window
// when `text` needs no escape and all of it fits; returns whether it did. `first_escape` receives
// the index of the first byte that needs one (the size when none does, or when nothing was
// scanned because the window is too small).
inline bool quoted_in_window(ByteSink& sink, char head, std::string_view text, char tail,
                             std::size_t& first_escape) {
  const std::size_t n = text.size();
  first_escape = 0;
  if (n + 4 > sink.room()) return false;
  first_escape = json_first_escape(text);
  if (first_escape != n) return false;
  char* p = sink.cursor();
  char* const start = p;
  if (head != 0) *p++ = head;
  *p++ = '"';
  copy_short(p, text.data(), n);
  p += n;
  *p++ = '"';
  if (tail != 0) *p++ = tail;
  sink.advance(static_cast<std::size_t>(p - start));
  return true;
}

}  // namespace

WriteStatus write_json_string(ByteSink& sink, std::string_view text) {
  std::size_t scanned;
  if (quoted_in_window(sink, 0, text, 0, scanned)) return {};
  TARNEL_TRY_VOID(sink.append_byte('"'));
  return write_json_string_pieces(sink, text, scanned);
}

std::size_t json_string_length(std::string_view text) {
  std::size_t n = 2;
  for (char c : text) {
    const char esc = kEscape[static_cast<unsigned char>(c)];
    n += esc == 0 ? 1 : (esc == 'u' ? 6 : 2);
  }
  return n;
}

WriteStatus write_json_value(ByteSink& sink, const Value& value) {
  JsonWriter writer(sink);
  return writer.value(value);
}

std::string to_json_text(const Value& value) {
  StringSink sink;
  (void)write_json_value(sink, value);
  return std::move(sink).take();
}

WriteStatus JsonWriter::separator() {
  if (need_comma_) return sink_.append_byte(',');
  return {};
}

WriteStatus JsonWriter::begin_object() {
  TARNEL_TRY_VOID(separator());
  need_comma_ = false;
  return sink_.append_byte('{');
}

WriteStatus JsonWriter::end_object() {
  need_comma_ = true;
  return sink_.append_byte('}');
}

WriteStatus JsonWriter::begin_array() {
  TARNEL_TRY_VOID(separator());
  need_comma_ = false;
  return sink_.append_byte('[');
}

WriteStatus JsonWriter::end_array() {
  need_comma_ = true;
  return sink_.append_byte(']');
}

WriteStatus JsonWriter::key(std::string_view name) {
  std::size_t scanned;
  if (quoted_in_window(sink_, need_comma_ ? ',' : 0, name, ':', scanned)) {
    need_comma_ = false;
    return {};
  }
  TARNEL_TRY_VOID(separator());
  TARNEL_TRY_VOID(sink_.append_byte('"'));
  TARNEL_TRY_VOID(write_json_string_pieces(sink_, name, scanned));
  need_comma_ = false;
  return sink_.append_byte(':');
}

WriteStatus JsonWriter::number_text(std::string_view text) {
  if (text.size() + 1 <= sink_.room()) {
    char* p = sink_.cursor();
    if (need_comma_) *p++ = ',';
    copy_short(p, text.data(), text.size());
    sink_.advance(static_cast<std::size_t>(p - sink_.cursor()) + text.size());
    need_comma_ = true;
    return {};
  }
  TARNEL_TRY_VOID(separator());
  need_comma_ = true;
  return sink_.append(text);
}

template <class Int>
WriteStatus JsonWriter::integer(Int v) {
  // A comma and up to 20 digits, or a sign and 19.
  if (sink_.room() >= 21) {
    char* p = sink_.cursor();
    char* const start = p;
    if (need_comma_) *p++ = ',';
    p = std::to_chars(p, p + 20, v).ptr;
    sink_.advance(static_cast<std::size_t>(p - start));
    need_comma_ = true;
    return {};
  }
  NumberBuffer buffer;
  if constexpr (std::is_signed_v<Int>) return number_text(format_i64(v, buffer));
  return number_text(format_u64(v, buffer));
}

WriteStatus JsonWriter::null() { return number_text("null"); }

WriteStatus JsonWriter::boolean(bool v) { return number_text(v ? "true" : "false"); }

WriteStatus JsonWriter::u64(std::uint64_t v) { return integer(v); }

WriteStatus JsonWriter::i64(std::int64_t v) { return integer(v); }

WriteStatus JsonWriter::f64(double v) {
  NumberBuffer buffer;
  return number_text(format_f64(v, buffer));
}

WriteStatus JsonWriter::f32(float v) {
  if (widen_f32_) return f64(static_cast<double>(v));
  NumberBuffer buffer;
  return number_text(format_f32(v, buffer));
}

WriteStatus JsonWriter::string(std::string_view v) {
  std::size_t scanned;
  if (quoted_in_window(sink_, need_comma_ ? ',' : 0, v, 0, scanned)) {
    need_comma_ = true;
    return {};
  }
  TARNEL_TRY_VOID(separator());
  need_comma_ = true;
  TARNEL_TRY_VOID(sink_.append_byte('"'));
  return write_json_string_pieces(sink_, v, scanned);
}

WriteStatus JsonWriter::raw(std::string_view json_text) { return number_text(json_text); }

WriteStatus JsonWriter::value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null:
      return null();
    case ValueKind::Bool:
      return boolean(v.as_bool());
    case ValueKind::Number: {
      const Number& n = v.as_number();
      switch (n.kind()) {
        case NumberKind::U64:
          return u64(n.u64());
        case NumberKind::I64:
          return i64(n.i64());
        case NumberKind::F64:
          return f64(n.f64());
      }
      return null();
    }
    case ValueKind::String:
      return string(v.as_string());
    case ValueKind::Array: {
      TARNEL_TRY_VOID(begin_array());
      for (const Value& item : v.as_array()) TARNEL_TRY_VOID(value(item));
      return end_array();
    }
    case ValueKind::Object: {
      TARNEL_TRY_VOID(begin_object());
      for (const auto& [k, item] : v.as_object()) {
        TARNEL_TRY_VOID(key(k));
        TARNEL_TRY_VOID(value(item));
      }
      return end_object();
    }
  }
  return null();
}

WriteStatus JsonWriter::field_null(std::string_view name) {
  TARNEL_TRY_VOID(key(name));
  return null();
}
WriteStatus JsonWriter::field_bool(std::string_view name, bool v) {
  TARNEL_TRY_VOID(key(name));
  return boolean(v);
}
WriteStatus JsonWriter::field_u64(std::string_view name, std::uint64_t v) {
  TARNEL_TRY_VOID(key(name));
  return u64(v);
}
WriteStatus JsonWriter::field_i64(std::string_view name, std::int64_t v) {
  TARNEL_TRY_VOID(key(name));
  return i64(v);
}
WriteStatus JsonWriter::field_f64(std::string_view name, double v) {
  TARNEL_TRY_VOID(key(name));
  return f64(v);
}
WriteStatus JsonWriter::field_f32(std::string_view name, float v) {
  TARNEL_TRY_VOID(key(name));
  return f32(v);
}
WriteStatus JsonWriter::field_string(std::string_view name, std::string_view v) {
  TARNEL_TRY_VOID(key(name));
  return string(v);
}
WriteStatus JsonWriter::field_value(std::string_view name, const Value& v) {
  TARNEL_TRY_VOID(key(name));
  return value(v);
}
WriteStatus JsonWriter::field_optional_u64(std::string_view name, std::optional<std::uint64_t> v) {
  TARNEL_TRY_VOID(key(name));
  return v ? u64(*v) : null();
}
WriteStatus JsonWriter::field_optional_string(std::string_view name,
                                              const std::optional<std::string>& v) {
  TARNEL_TRY_VOID(key(name));
  return v ? string(*v) : null();
}
WriteStatus JsonWriter::field_strings(std::string_view name, std::span<const std::string> items) {
  TARNEL_TRY_VOID(key(name));
  TARNEL_TRY_VOID(begin_array());
  for (const std::string& s : items) TARNEL_TRY_VOID(string(s));
  return end_array();
}
WriteStatus JsonWriter::field_u64s(std::string_view name, std::span<const std::uint64_t> items) {
  TARNEL_TRY_VOID(key(name));
  TARNEL_TRY_VOID(begin_array());
  for (std::uint64_t v : items) TARNEL_TRY_VOID(u64(v));
  return end_array();
}
WriteStatus JsonWriter::field_u32s(std::string_view name, std::span<const std::uint32_t> items) {
  TARNEL_TRY_VOID(key(name));
  TARNEL_TRY_VOID(begin_array());
  for (std::uint32_t v : items) TARNEL_TRY_VOID(u64(v));
  return end_array();
}

}  // namespace tarnel::engine::json
