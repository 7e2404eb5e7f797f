#pragma once
// Decoding typed values from any input kind (source.h), and the entry points.
//
//   auto v = json::decode_text<T>(text);        // JSON text: errors carry " at line L column C"
//   auto v = json::decode_content<T>(content);  // buffered content: no position of its own
//   auto v = json::decode_value<T>(tree);       // value tree: no position, tags by name only
//   auto v = json::decode<T>(source);           // the next value of a source, inside a decoder
//
// Types decoded out of the box, with the expected-form texts of their refusals:
//   bool "a boolean"; std::string "a string"; u8/u16/u32/u64 "u8".."u64"; i32/i64 "i32"/"i64";
//   f32/f64 "f32"/"f64" (any JSON number; an f32 is rounded from the double, beyond range
//   infinite); std::optional<T> (null is absent); std::vector<T>, std::set<T>,
//   std::unordered_set<T> "a sequence"; std::map / std::unordered_map with string or integer keys
//   "a map" (a repeated key keeps its last value); std::pair "a tuple of size 2"; std::tuple of 3
//   "a tuple of size 3"; Value (the value tree); Content (buffered content); records and
//   enumerations declared with record_decoder.h; any type with a `Decode<T>` specialisation of its
//   own.
//
// An error arising inside an element or member records its position ("[i]") or key in
// `DecodeError::path` as it passes out of the sequence, map, tuple or value tree; records do the
// same with their field names (record_decoder.h), so the path is the whole way from the document.
//
// Unsigned fields take integers in range ("invalid value: integer `-1`, expected u32" outside,
// "invalid type: floating point `2.0`, expected u32" for any number written with a fraction or
// exponent).

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/messages.h"
#include "engine/base/json/source.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::engine::json {

// Specialise `Decode<T>` with `static DecodeResult<T> decode(Source&)` to teach the decoder a type;
// records and enumerations get one from record_decoder.h.
template <class T, class Enable = void>
struct Decode;

// The next value of `source` as T. An error without a position gets the source's current one
// (text input only).
template <class T>
[[nodiscard]] DecodeResult<T> decode(Source& source) {
  DecodeResult<T> result = Decode<T>::decode(source);
  if (!result && !result.error().has_position()) {
    return std::unexpected(source.fix(std::move(result).error()));
  }
  return result;
}

// The refusal of an integer key outside `range` (a fraction is refused by type), if any.
[[nodiscard]] std::optional<DecodeError> check_key_range(const Number& n, Source::KeyRange range);

// Consumes the next value and refuses it: "invalid type: {found}, expected {expected}".
[[nodiscard]] DecodeError refuse_type(Source& source, std::string_view expected);

// ---- primitives -------------------------------------------------------------------------------

[[nodiscard]] DecodeResult<bool> decode_bool(Source& source);
[[nodiscard]] DecodeResult<std::string> decode_string(Source& source);
// An integer within [min, max] named `expected` ("u32"); the decoders below use it.
[[nodiscard]] DecodeResult<std::uint64_t> decode_unsigned(Source& source, std::uint64_t max,
                                                          std::string_view expected);
[[nodiscard]] DecodeResult<std::int64_t> decode_signed(Source& source, std::int64_t min,
                                                       std::int64_t max, std::string_view expected);
[[nodiscard]] DecodeResult<double> decode_f64(Source& source);
[[nodiscard]] DecodeResult<float> decode_f32(Source& source);
// The platform's unsigned size type ("usize"), for fields that hold one.
[[nodiscard]] DecodeResult<std::uint64_t> decode_usize(Source& source);
[[nodiscard]] DecodeResult<Value> decode_value_tree(Source& source);

template <>
struct Decode<bool> {
  static DecodeResult<bool> decode(Source& s) { return decode_bool(s); }
};
template <>
struct Decode<std::string> {
  static DecodeResult<std::string> decode(Source& s) { return decode_string(s); }
};
template <>
struct Decode<Value> {
  static DecodeResult<Value> decode(Source& s) { return decode_value_tree(s); }
};
template <>
struct Decode<Content> {
  static DecodeResult<Content> decode(Source& s) { return s.buffer(); }
};

namespace detail {
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  return "integer";
}
}  // namespace detail

template <class T>
struct Decode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static DecodeResult<T> decode(Source& s) {
    if constexpr (std::is_unsigned_v<T>) {
      auto v = decode_unsigned(s, std::numeric_limits<T>::max(), detail::integer_name<T>());
      if (!v) return std::unexpected(std::move(v).error());
      return static_cast<T>(*v);
    } else {
      auto v = decode_signed(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                             detail::integer_name<T>());
      if (!v) return std::unexpected(std::move(v).error());
      return static_cast<T>(*v);
    }
  }
};
template <>
struct Decode<double> {
  static DecodeResult<double> decode(Source& s) { return decode_f64(s); }
};
template <>
struct Decode<float> {
  static DecodeResult<float> decode(Source& s) { return decode_f32(s); }
};

// ---- containers -------------------------------------------------------------------------------

template <class T>
struct Decode<std::optional<T>> {
  static DecodeResult<std::optional<T>> decode(Source& s) {
    auto kind = s.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    if (*kind == ValueKind::Null) {
      auto consumed = s.scalar();
      if (!consumed) return std::unexpected(std::move(consumed).error());
      return std::optional<T>();
    }
    auto v = json::decode<T>(s);
    if (!v) return std::unexpected(std::move(v).error());
    return std::optional<T>(std::move(*v));
  }
};

namespace detail {
// Reads an array element by element into `add(T)`; "a sequence" for anything else.
template <class T, class Add>
DecodeStatus decode_sequence(Source& s, Add&& add) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != ValueKind::Array) return std::unexpected(refuse_type(s, expect::kSequence));
  if (auto st = s.begin_array(); !st) return st;
  std::size_t read = 0;
  while (true) {
    auto more = s.next_element();
    if (!more) {
      (void)s.end_array(read);
      return std::unexpected(std::move(more).error());
    }
    if (!*more) break;
    auto item = json::decode<T>(s);
    if (!item) {
      (void)s.end_array(read);
      return std::unexpected(std::move(item).error().within(PathSegment::at_index(read)));
    }
    add(std::move(*item));
    ++read;
  }
  return s.end_array(read);
}

template <class Key, class T, class Put>
DecodeStatus decode_map(Source& s, Put&& put) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != ValueKind::Object) return std::unexpected(refuse_type(s, expect::kMap));
  if (auto st = s.begin_object(); !st) return st;
  while (true) {
    auto key = s.next_key();
    if (!key) {
      (void)s.end_object();
      return std::unexpected(std::move(key).error());
    }
    if (!*key) break;
    PathSegment step = PathSegment::member(**key);
    Key k{};
    if constexpr (std::is_same_v<Key, std::string>) {
      k = std::string(**key);
    } else {
      std::optional<DecodeError> refused;
      auto n = s.key_integer(
          **key, Source::KeyRange{static_cast<std::int64_t>(std::numeric_limits<Key>::min()),
                                  static_cast<std::uint64_t>(std::numeric_limits<Key>::max()),
                                  integer_name<Key>()});
      if (!n) {
        refused = std::move(n).error();
      } else if (n->is_i64()) {
        k = static_cast<Key>(n->i64());
      } else {
        k = static_cast<Key>(n->u64());
      }
      if (refused) {
        (void)s.end_object();
        return std::unexpected(std::move(*refused));
      }
    }
    auto item = json::decode<T>(s);
    if (!item) {
      (void)s.end_object();
      return std::unexpected(std::move(item).error().within(std::move(step)));
    }
    put(std::move(k), std::move(*item));
  }
  return s.end_object();
}
}  // namespace detail

template <class T>
struct Decode<std::vector<T>> {
  static DecodeResult<std::vector<T>> decode(Source& s) {
    std::vector<T> out;
    auto st = detail::decode_sequence<T>(s, [&](T&& v) { out.push_back(std::move(v)); });
    if (!st) return std::unexpected(std::move(st).error());
    return out;
  }
};
template <class T>
struct Decode<std::set<T>> {
  static DecodeResult<std::set<T>> decode(Source& s) {
    std::set<T> out;
    auto st = detail::decode_sequence<T>(s, [&](T&& v) { out.insert(std::move(v)); });
    if (!st) return std::unexpected(std::move(st).error());
    return out;
  }
};
template <class T>
struct Decode<std::unordered_set<T>> {
  static DecodeResult<std::unordered_set<T>> decode(Source& s) {
    std::unordered_set<T> out;
    auto st = detail::decode_sequence<T>(s, [&](T&& v) { out.insert(std::move(v)); });
    if (!st) return std::unexpected(std::move(st).error());
    return out;
  }
};
template <class K, class T, class C, class A>
struct Decode<std::map<K, T, C, A>> {
  static DecodeResult<std::map<K, T, C, A>> decode(Source& s) {
    std::map<K, T, C, A> out;
    auto st = detail::decode_map<K, T>(
        s, [&](K&& k, T&& v) { out.insert_or_assign(std::move(k), std::move(v)); });
    if (!st) return std::unexpected(std::move(st).error());
    return out;
  }
};
template <class K, class T, class H, class E, class A>
struct Decode<std::unordered_map<K, T, H, E, A>> {
  static DecodeResult<std::unordered_map<K, T, H, E, A>> decode(Source& s) {
    std::unordered_map<K, T, H, E, A> out;
    auto st = detail::decode_map<K, T>(
        s, [&](K&& k, T&& v) { out.insert_or_assign(std::move(k), std::move(v)); });
    if (!st) return std::unexpected(std::move(st).error());
    return out;
  }
};

namespace detail {
// Reads a fixed-size array into a tuple: "a tuple of size N" for the wrong type and too few
// elements; surplus elements are refused by the source.
template <class Tuple, std::size_t... I>
DecodeResult<Tuple> decode_tuple(Source& s, std::index_sequence<I...>) {
  constexpr std::size_t kSize = sizeof...(I);
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind).error());
  if (*kind != ValueKind::Array) return std::unexpected(refuse_type(s, expect::tuple(kSize)));
  if (auto st = s.begin_array(); !st) return std::unexpected(std::move(st).error());
  Tuple out{};
  std::optional<DecodeError> failure;
  std::size_t read = 0;
  auto one = [&](auto& slot) {
    if (failure) return;
    auto more = s.next_element();
    if (!more) {
      failure = std::move(more).error();
      return;
    }
    if (!*more) {
      failure = invalid_length(read, expect::tuple(kSize));
      return;
    }
    auto v = json::decode<std::decay_t<decltype(slot)>>(s);
    if (!v) {
      failure = std::move(v).error().within(PathSegment::at_index(read));
      return;
    }
    slot = std::move(*v);
    ++read;
  };
  (one(std::get<I>(out)), ...);
  auto closed = s.end_array(read);
  if (failure) return std::unexpected(std::move(*failure));
  if (!closed) return std::unexpected(std::move(closed).error());
  return out;
}
}  // namespace detail

template <class A, class B>
struct Decode<std::pair<A, B>> {
  static DecodeResult<std::pair<A, B>> decode(Source& s) {
    return detail::decode_tuple<std::pair<A, B>>(s, std::make_index_sequence<2>());
  }
};
template <class... T>
struct Decode<std::tuple<T...>> {
  static DecodeResult<std::tuple<T...>> decode(Source& s) {
    return detail::decode_tuple<std::tuple<T...>>(s, std::index_sequence_for<T...>());
  }
};

// ---- entry points -----------------------------------------------------------------------------

}  // namespace tarnel::engine::json

#include "engine/base/json/content_source.h"
#include "engine/base/json/text_source.h"

namespace tarnel::engine::json {

// A whole JSON document: the value, then nothing but whitespace ("trailing characters").
template <class T>
[[nodiscard]] DecodeResult<T> decode_text(std::string_view text) {
  TextSource source(text);
  auto value = json::decode<T>(source);
  if (!value) return value;
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return value;
}

template <class T>
[[nodiscard]] DecodeResult<T> decode_content(const Content& content) {
  ContentSource source(content, InputKind::Content);
  return json::decode<T>(source);
}

template <class T>
[[nodiscard]] DecodeResult<T> decode_value(const Value& value) {
  Content content = Content::from_value(value);
  ContentSource source(content, InputKind::ValueTree);
  return json::decode<T>(source);
}

}  // namespace tarnel::engine::json
