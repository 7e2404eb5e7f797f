#include "engine/graph/io/export/export_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "engine/base/json/writer.h"
#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/records/value_json.h"

namespace tarnel::engine {

namespace {

// --- UTF-8 -----------------------------------------------------------------------------------

// One step of UTF-8 decoding at the start of `p` (n >= 1 bytes available). A valid sequence gives
// its length and code point. An ill-formed one gives the length of its maximal subpart (the
// longest prefix that could have begun a valid sequence, at least one byte) and the lead byte.
struct Utf8Step {
  std::uint32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

Utf8Step utf8_step(const unsigned char* p, std::size_t n) {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  std::uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // no overlong forms
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {lead, 1, false};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= n || p[i] < lo || p[i] > hi) return {lead, i, false};
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return {cp, need + 1, true};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Appends `text`, each ill-formed UTF-8 sequence as U+FFFD; returns how many were replaced.
std::uint64_t append_utf8_replacing(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint64_t replaced = 0;
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step s = utf8_step(p + i, n - i);
    if (!s.valid) {
      out.append(text.data() + run, i - run);
      out += kReplacement;
      ++replaced;
      run = i + s.length;
    }
    i += s.length;
  }
  out.append(text.data() + run, n - run);
  return replaced;
}

// --- JSON strings ----------------------------------------------------------------------------

// 0: part of a plain run; 'u': written as \u00xx; 'x': a byte of a non-ASCII sequence (plain
// unless its sequence is ill-formed and the caller replaces those); else the escape's letter.
constexpr std::array<char, 256> make_json_table() {
  std::array<char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  for (int b = 0x80; b < 0x100; ++b) table[b] = 'x';
  return table;
}
constexpr std::array<char, 256> kJsonClass = make_json_table();
constexpr char kHex[] = "0123456789abcdef";

template <bool kReplaceInvalid>
std::uint64_t append_json_string_impl(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint64_t replaced = 0;
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const char c = kJsonClass[p[i]];
    if (c == 0) {
      ++i;
      continue;
    }
    if (c == 'x') {
      if constexpr (!kReplaceInvalid) {
        ++i;
        continue;
      } else {
        const Utf8Step s = utf8_step(p + i, n - i);
        if (!s.valid) {
          out.append(text.data() + run, i - run);
          out += kReplacement;
          ++replaced;
          run = i + s.length;
        }
        i += s.length;
        continue;
      }
    }
    out.append(text.data() + run, i - run);
    if (c == 'u') {
      const char seq[6] = {'\\', 'u', '0', '0', kHex[p[i] >> 4], kHex[p[i] & 0xF]};
      out.append(seq, 6);
    } else {
      const char seq[2] = {'\\', c};
      out.append(seq, 2);
    }
    run = ++i;
  }
  out.append(text.data() + run, n - run);
  out += '"';
  return replaced;
}

// --- Numbers ---------------------------------------------------------------------------------

template <class Int>
void append_integer(std::string& out, Int n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof(buf), n);
  out.append(buf, static_cast<std::size_t>(res.ptr - buf));
}

// The shortest round-trip text without exponent, as `shortest_float_text` writes it. Below 1e15
// the standard library's shortest fixed form is that same text (its integral part never needs
// more digits than the shortest form has), so only larger magnitudes take the general road.
void append_plain_float(std::string& out, double x) {
  if (std::fabs(x) < 1e15) {
    char buf[400];  // the smallest subnormal takes 3 + 323 + 17 characters
    const auto res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed);
    out.append(buf, static_cast<std::size_t>(res.ptr - buf));
    return;
  }
  out += shortest_float_text(x);
}

void append_float(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  append_plain_float(out, x);
}

template <bool kReplaceInvalid>
std::uint64_t append_value_impl(std::string& out, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64:
      append_integer(out, value.as_int64());
      return 0;
    case ValueKind::UniqueId:
      append_integer(out, value.as_unique_id());
      return 0;
    case ValueKind::NodeRef:
      append_integer(out, value.as_node_ref());
      return 0;
    case ValueKind::Float64:
      append_float(out, value.as_float64());
      return 0;
    case ValueKind::String:
      return append_json_string_impl<kReplaceInvalid>(out, value.as_string());
    case ValueKind::Boolean:
      out += value.as_boolean() ? "true" : "false";
      return 0;
    case ValueKind::Null:
      out += "null";
      return 0;
    case ValueKind::DateTime:
      append_json_string(out, format_date(value.as_date_time(), "%Y-%m-%d"));
      return 0;
    case ValueKind::Timestamp:
      append_json_string(out, format_timestamp(value.as_timestamp(), kTimestampFormatWithFraction));
      return 0;
    case ValueKind::Point:
      out += "{\"lat\":";
      append_float(out, value.as_point().lat);
      out += ",\"lon\":";
      append_float(out, value.as_point().lon);
      out += '}';
      return 0;
    case ValueKind::Duration: {
      const Duration& d = value.as_duration();
      out += "{\"months\":";
      append_integer(out, d.months);
      out += ",\"days\":";
      append_integer(out, d.days);
      out += ",\"seconds\":";
      append_integer(out, d.seconds);
      out += '}';
      return 0;
    }
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: {
      json::StringSink sink;
      json::JsonWriter writer(sink);
      if (!records::encode_value_json(value, writer)) {
        out += "null";
        return 0;
      }
      // Ill-formed bytes can only sit inside the encoder's strings, where U+FFFD is a character
      // like any other, so the tagged text can be mended as a whole.
      if constexpr (kReplaceInvalid) return append_utf8_replacing(out, sink.bytes());
      out += sink.bytes();
      return 0;
    }
  }
  out += "null";
  return 0;
}

// --- CSV -----------------------------------------------------------------------------------

constexpr std::array<bool, 256> make_csv_table() {
  std::array<bool, 256> table{};
  for (const char c : {',', '"', '\r', '\n'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kCsvSpecial = make_csv_table();

// --- XML -------------------------------------------------------------------------------------

// 0: part of a plain run; 1: written as a reference; 2: refused; 3: the lead of a non-ASCII
// sequence (or a stray byte), decoded to decide.
constexpr std::array<std::uint8_t, 256> make_xml_table() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 2;
  for (const char c : {'\t', '\n', '\r', '"', '&', '\'', '<', '>'}) {
    table[static_cast<unsigned char>(c)] = 1;
  }
  for (int b = 0x80; b < 0x100; ++b) table[b] = 3;
  return table;
}
constexpr std::array<std::uint8_t, 256> kXmlClass = make_xml_table();

std::string_view xml_reference(unsigned char c) {
  switch (c) {
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    case '\r':
      return "&#13;";
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    default:
      return "&gt;";
  }
}

std::unexpected<std::string> xml_refusal(std::uint32_t code_point) {
  return std::unexpected(fmt::format("XML export cannot represent character U+{:04X}", code_point));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  (void)append_json_string_impl<false>(out, text);
}

std::uint64_t append_json_string_utf8(std::string& out, std::string_view text) {
  return append_json_string_impl<true>(out, text);
}

void append_export_value_text(std::string& out, const Value& value) {
  (void)append_value_impl<false>(out, value);
}

std::uint64_t append_export_value_text_utf8(std::string& out, const Value& value) {
  return append_value_impl<true>(out, value);
}

std::string export_value_text(const Value& value) {
  std::string out;
  append_export_value_text(out, value);
  return out;
}

void append_csv_field(std::string& out, std::string_view field) {
  const auto* p = reinterpret_cast<const unsigned char*>(field.data());
  std::size_t i = 0;
  while (i < field.size() && !kCsvSpecial[p[i]]) ++i;
  if (i == field.size()) {
    out += field;
    return;
  }
  out += '"';
  std::size_t run = 0;
  for (std::size_t quote = field.find('"', i); quote != std::string_view::npos;
       quote = field.find('"', quote + 1)) {
    out.append(field.data() + run, quote + 1 - run);  // the quote itself, then its double
    run = quote;
  }
  out.append(field.data() + run, field.size() - run);
  out += '"';
}

std::string csv_quote_field(std::string_view field) {
  std::string out;
  out.reserve(field.size() + 2);
  append_csv_field(out, field);
  return out;
}

std::expected<void, std::string> append_xml_escaped(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = kXmlClass[p[i]];
    if (c == 0) {
      ++i;
      continue;
    }
    if (c == 2) return xml_refusal(p[i]);
    if (c == 1) {
      out.append(text.data() + run, i - run);
      out += xml_reference(p[i]);
      run = ++i;
      continue;
    }
    // Ill-formed bytes cannot be carried by a UTF-8 document either; they are refused under the
    // value of their first byte rather than written into a broken document.
    const Utf8Step s = utf8_step(p + i, n - i);
    if (!s.valid || s.code_point == 0xFFFE || s.code_point == 0xFFFF) {
      return xml_refusal(s.code_point);
    }
    if (s.code_point == 0x85 || s.code_point == 0x2028 || s.code_point == 0x2029) {
      out.append(text.data() + run, i - run);
      out += s.code_point == 0x85 ? "&#133;" : (s.code_point == 0x2028 ? "&#8232;" : "&#8233;");
      run = i + s.length;
    }
    i += s.length;
  }
  out.append(text.data() + run, n - run);
  return {};
}

std::expected<std::string, std::string> escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (auto done = append_xml_escaped(out, text); !done) return std::unexpected(done.error());
  return out;
}

std::string_view export_plain_text(const Value& value, std::string& scratch) {
  switch (value.kind()) {
    case ValueKind::String:
      return value.as_string();
    case ValueKind::Null:
      return {};
    case ValueKind::Int64:
      scratch.clear();
      append_integer(scratch, value.as_int64());
      return scratch;
    case ValueKind::UniqueId:
      scratch.clear();
      append_integer(scratch, value.as_unique_id());
      return scratch;
    case ValueKind::Float64:
      if (std::isfinite(value.as_float64())) {
        scratch.clear();
        append_plain_float(scratch, value.as_float64());
        return scratch;
      }
      break;
    default:
      break;
  }
  scratch = value_to_export_text(value);
  return scratch;
}

void append_decimal(std::string& out, std::uint64_t n) { append_integer(out, n); }

}  // namespace tarnel::engine
