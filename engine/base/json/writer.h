#pragma once
// The compact JSON writer: one writer for every sink (byte_sink.h).
//
// No whitespace is written. A record writes its members in its declared field order; a value tree
// (value_tree.h) writes object keys in ascending byte order. Strings are escaped byte-wise: `"` and
// `\` get a backslash, U+0008/09/0A/0C/0D become \b \t \n \f \r, every other byte below 0x20
// becomes \u00xx (lowercase hex); everything else ("/", 0x7F, non-ASCII UTF-8) is copied unchanged.
// Numbers follow number_format.h; a non-finite float is written null.
//
// The writer places commas itself: after `begin_object` or `begin_array` the first member or
// element gets none, every later one gets one. A failure of the sink is returned at once and the
// caller stops; what the sink holds then is an unfinished document to be discarded.
//
// Example, one serialization for both the buffer and its counting twin (counting_writer.h):
//
//   WriteStatus write_stamp(JsonWriter& w, const RevisionStamp& s) {
//     TARNEL_TRY_VOID(w.begin_object());
//     TARNEL_TRY_VOID(w.field_string("generation", s.generation));
//     TARNEL_TRY_VOID(w.field_string("revision", s.revision));
//     return w.end_object();
//   }
//   std::string text = write_compact([&](JsonWriter& w) { return write_stamp(w, stamp); });
//   auto size = measure_json(4096, [&](JsonWriter& w) { return write_stamp(w, stamp); });

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

class JsonWriter {
 public:
  explicit JsonWriter(ByteSink& sink) : sink_(sink) {}

  [[nodiscard]] WriteStatus begin_object();
  [[nodiscard]] WriteStatus end_object();
  [[nodiscard]] WriteStatus begin_array();
  [[nodiscard]] WriteStatus end_array();
  // A member's key: the comma when a member precedes, the key as a string, the colon.
  [[nodiscard]] WriteStatus key(std::string_view name);

  // Values (an element of an array, or the value after `key`).
  [[nodiscard]] WriteStatus null();
  [[nodiscard]] WriteStatus boolean(bool v);
  [[nodiscard]] WriteStatus u64(std::uint64_t v);
  [[nodiscard]] WriteStatus i64(std::int64_t v);
  [[nodiscard]] WriteStatus f64(double v);
  [[nodiscard]] WriteStatus f32(float v);
  [[nodiscard]] WriteStatus string(std::string_view v);
  // A value tree, object keys in ascending byte order.
  [[nodiscard]] WriteStatus value(const Value& v);
  // Text that is already compact JSON, written as one value.
  [[nodiscard]] WriteStatus raw(std::string_view json_text);

  // Members: key then value.
  [[nodiscard]] WriteStatus field_null(std::string_view name);
  [[nodiscard]] WriteStatus field_bool(std::string_view name, bool v);
  [[nodiscard]] WriteStatus field_u64(std::string_view name, std::uint64_t v);
  [[nodiscard]] WriteStatus field_u32(std::string_view name, std::uint32_t v) {
    return field_u64(name, v);
  }
  [[nodiscard]] WriteStatus field_i64(std::string_view name, std::int64_t v);
  [[nodiscard]] WriteStatus field_i32(std::string_view name, std::int32_t v) {
    return field_i64(name, v);
  }
  [[nodiscard]] WriteStatus field_f64(std::string_view name, double v);
  [[nodiscard]] WriteStatus field_f32(std::string_view name, float v);
  [[nodiscard]] WriteStatus field_string(std::string_view name, std::string_view v);
  [[nodiscard]] WriteStatus field_value(std::string_view name, const Value& v);
  // Absent values are written null.
  [[nodiscard]] WriteStatus field_optional_u64(std::string_view name,
                                               std::optional<std::uint64_t> v);
  [[nodiscard]] WriteStatus field_optional_string(std::string_view name,
                                                  const std::optional<std::string>& v);
  [[nodiscard]] WriteStatus field_strings(std::string_view name,
                                          std::span<const std::string> items);
  [[nodiscard]] WriteStatus field_u64s(std::string_view name, std::span<const std::uint64_t> items);
  [[nodiscard]] WriteStatus field_u32s(std::string_view name, std::span<const std::uint32_t> items);

  // Writes f32 values as their widened doubles (the value tree's rule: 0.1f is written
  // 0.10000000149011612).
  void set_widen_f32(bool widen) { widen_f32_ = widen; }

  [[nodiscard]] ByteSink& sink() { return sink_; }

 private:
  [[nodiscard]] WriteStatus separator();
  [[nodiscard]] WriteStatus number_text(std::string_view text);
  template <class Int>
  [[nodiscard]] WriteStatus integer(Int v);

  ByteSink& sink_;
  // Whether the next member or element needs a comma before it.
  bool need_comma_ = false;
  bool widen_f32_ = false;
};

// A JSON string (quotes and escapes), unescaped runs appended whole.
[[nodiscard]] WriteStatus write_json_string(ByteSink& sink, std::string_view text);
// A value tree as compact JSON into any sink.
[[nodiscard]] WriteStatus write_json_value(ByteSink& sink, const Value& value);
// The byte length of `text` as a JSON string, quotes included.
[[nodiscard]] std::size_t json_string_length(std::string_view text);

// The compact text of a value tree (keys sorted).
[[nodiscard]] std::string to_json_text(const Value& value);

// Runs `write(JsonWriter&) -> WriteStatus` into a growable buffer and returns the text. Writing
// into the buffer cannot fail; a failure returned by `write` itself is a broken invariant and
// yields the text written so far.
template <class F>
[[nodiscard]] std::string write_compact(F&& write) {
  StringSink sink;
  JsonWriter writer(sink);
  (void)std::forward<F>(write)(writer);
  return std::move(sink).take();
}

}  // namespace tarnel::engine::json
