#include "engine/graph/io/export/export_text.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/writer.h"
#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/io/records/value_json.h"

namespace tarnel::engine {

namespace {

// Lets the JSON writer append to a caller's text instead of a buffer of its own.
class AppendSink final : public json::ByteSink {
 public:
  explicit AppendSink(std::string& out) : out_(out) {}
  [[nodiscard]] json::WriteStatus append(std::string_view piece) override {
    out_.append(piece);
    return {};
  }

 private:
  std::string& out_;
};

void append_float(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  out += shortest_float_text(x);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  AppendSink sink(out);
  (void)json::write_json_string(sink, text);
}

void append_export_value_text(std::string& out, const Value& value) {
  auto it = std::back_inserter(out);
  switch (value.kind()) {
    case ValueKind::Int64:
      fmt::format_to(it, "{}", value.as_int64());
      return;
    case ValueKind::UniqueId:
      fmt::format_to(it, "{}", value.as_unique_id());
      return;
    case ValueKind::NodeRef:
      fmt::format_to(it, "{}", value.as_node_ref());
      return;
    case ValueKind::Float64:
      append_float(out, value.as_float64());
      return;
    case ValueKind::String:
      append_json_string(out, value.as_string());
      return;
    case ValueKind::Boolean:
      out += value.as_boolean() ? "true" : "false";
      return;
    case ValueKind::Null:
      out += "null";
      return;
    case ValueKind::DateTime:
      append_json_string(out, format_date(value.as_date_time(), "%Y-%m-%d"));
      return;
    case ValueKind::Timestamp:
      append_json_string(out, format_timestamp(value.as_timestamp(), kTimestampFormatWithFraction));
      return;
    case ValueKind::Point:
      out += "{\"lat\":";
      append_float(out, value.as_point().lat);
      out += ",\"lon\":";
      append_float(out, value.as_point().lon);
      out += '}';
      return;
    case ValueKind::Duration: {
      const Duration& d = value.as_duration();
      fmt::format_to(it, "{{\"months\":{},\"days\":{},\"seconds\":{}}}", d.months, d.days,
                     d.seconds);
      return;
    }
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
    case ValueKind::List:
    case ValueKind::Map: {
      json::StringSink sink;
      json::JsonWriter writer(sink);
      if (records::encode_value_json(value, writer)) {
        out += sink.bytes();
      } else {
        out += "null";
      }
      return;
    }
  }
  out += "null";
}

std::string export_value_text(const Value& value) {
  std::string out;
  append_export_value_text(out, value);
  return out;
}

std::string csv_quote_field(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size() + 2);
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {

// Decodes the character at `pos`; none for bytes that do not form a valid UTF-8 sequence.
struct Decoded {
  std::uint32_t code_point = 0;
  std::size_t length = 0;
  bool valid = false;
};

Decoded decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {lead, 1, false};
  }
  if (text.size() - pos < length) return {lead, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {lead, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {lead, 1, false};
  return {cp, length, true};
}

bool xml_allows(std::uint32_t cp) {
  return (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000 ||
         cp == 0x09 || cp == 0x0A || cp == 0x0D;
}

}  // namespace

std::expected<void, std::string> append_xml_escaped(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode_utf8(text, pos);
    // Bytes that are not UTF-8 cannot be carried by a UTF-8 document either; they are refused
    // under the value of the offending byte rather than written into a broken document.
    if (!d.valid || !xml_allows(d.code_point)) {
      return std::unexpected(
          fmt::format("XML export cannot represent character U+{:04X}", d.code_point));
    }
    switch (d.code_point) {
      case 0x09:
        out += "&#9;";
        break;
      case 0x0A:
        out += "&#10;";
        break;
      case 0x0D:
        out += "&#13;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.append(text.substr(pos, d.length));
        break;
    }
    pos += d.length;
  }
  return {};
}

std::expected<std::string, std::string> escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (auto done = append_xml_escaped(out, text); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace tarnel::engine
