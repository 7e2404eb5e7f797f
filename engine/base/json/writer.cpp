#include "engine/base/json/writer.h"

#include <array>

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

}  // namespace

WriteStatus write_json_string(ByteSink& sink, std::string_view text) {
  TARNEL_TRY_VOID(sink.append("\""));
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  return sink.append("\"");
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
  if (need_comma_) return sink_.append(",");
  return {};
}

WriteStatus JsonWriter::begin_object() {
  TARNEL_TRY_VOID(separator());
  need_comma_ = false;
  return sink_.append("{");
}

WriteStatus JsonWriter::end_object() {
  need_comma_ = true;
  return sink_.append("}");
}

WriteStatus JsonWriter::begin_array() {
  TARNEL_TRY_VOID(separator());
  need_comma_ = false;
  return sink_.append("[");
}

WriteStatus JsonWriter::end_array() {
  need_comma_ = true;
  return sink_.append("]");
}

WriteStatus JsonWriter::key(std::string_view name) {
  TARNEL_TRY_VOID(separator());
  TARNEL_TRY_VOID(write_json_string(sink_, name));
  need_comma_ = false;
  return sink_.append(":");
}

WriteStatus JsonWriter::number_text(std::string_view text) {
  TARNEL_TRY_VOID(separator());
  need_comma_ = true;
  return sink_.append(text);
}

WriteStatus JsonWriter::null() { return number_text("null"); }

WriteStatus JsonWriter::boolean(bool v) { return number_text(v ? "true" : "false"); }

WriteStatus JsonWriter::u64(std::uint64_t v) {
  NumberBuffer buffer;
  return number_text(format_u64(v, buffer));
}

WriteStatus JsonWriter::i64(std::int64_t v) {
  NumberBuffer buffer;
  return number_text(format_i64(v, buffer));
}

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
  TARNEL_TRY_VOID(separator());
  need_comma_ = true;
  return write_json_string(sink_, v);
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
