#pragma once
// Writing typed values with the compact writer (writer.h), the twin of decode.h.
//
//   WriteStatus st = json::encode(writer, value);
//
// bool, std::string, integers (decimal), float (f32 text) and double (f64 text), std::optional
// (null when absent), sequences and sets (arrays in their order), maps (objects in the map's
// iteration order; integer keys as decimal strings), std::pair / std::tuple (arrays), Value (keys
// sorted), Content (entries in their order), and records, enumerations and tagged unions declared
// with record_decoder.h. Specialise `Encode<T>` with
// `static WriteStatus encode(JsonWriter&, const T&)` for a type of your own.

#include <concepts>
#include <cstdint>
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
#include "engine/base/json/number_format.h"
#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"

namespace tarnel::engine::json {

template <class T, class Enable = void>
struct Encode;

template <class T>
concept Encodable = requires(JsonWriter& w, const T& v) {
  { Encode<T>::encode(w, v) } -> std::same_as<WriteStatus>;
};

template <class T>
[[nodiscard]] WriteStatus encode(JsonWriter& writer, const T& value) {
  return Encode<T>::encode(writer, value);
}

// Buffered content, entries in their order.
[[nodiscard]] WriteStatus encode_content(JsonWriter& writer, const Content& content);

template <>
struct Encode<bool> {
  static WriteStatus encode(JsonWriter& w, bool v) { return w.boolean(v); }
};
template <>
struct Encode<std::string> {
  static WriteStatus encode(JsonWriter& w, const std::string& v) { return w.string(v); }
};
template <>
struct Encode<float> {
  static WriteStatus encode(JsonWriter& w, float v) { return w.f32(v); }
};
template <>
struct Encode<double> {
  static WriteStatus encode(JsonWriter& w, double v) { return w.f64(v); }
};
template <>
struct Encode<Value> {
  static WriteStatus encode(JsonWriter& w, const Value& v) { return w.value(v); }
};
template <>
struct Encode<Content> {
  static WriteStatus encode(JsonWriter& w, const Content& v) { return encode_content(w, v); }
};
template <class T>
struct Encode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static WriteStatus encode(JsonWriter& w, T v) {
    if constexpr (std::is_unsigned_v<T>) {
      return w.u64(v);
    } else {
      return w.i64(v);
    }
  }
};
template <class T>
requires Encodable<T>
struct Encode<std::optional<T>> {
  static WriteStatus encode(JsonWriter& w, const std::optional<T>& v) {
    if (!v) return w.null();
    return json::encode(w, *v);
  }
};

namespace detail {
template <class Range>
WriteStatus encode_sequence(JsonWriter& w, const Range& items) {
  TARNEL_TRY_VOID(w.begin_array());
  for (const auto& item : items) TARNEL_TRY_VOID(json::encode(w, item));
  return w.end_array();
}
template <class Map>
WriteStatus encode_map(JsonWriter& w, const Map& map) {
  TARNEL_TRY_VOID(w.begin_object());
  for (const auto& [k, v] : map) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(k)>>) {
      NumberBuffer buffer;
      if constexpr (std::is_unsigned_v<std::decay_t<decltype(k)>>) {
        TARNEL_TRY_VOID(w.key(format_u64(k, buffer)));
      } else {
        TARNEL_TRY_VOID(w.key(format_i64(k, buffer)));
      }
    } else {
      TARNEL_TRY_VOID(w.key(k));
    }
    TARNEL_TRY_VOID(json::encode(w, v));
  }
  return w.end_object();
}
}  // namespace detail

template <class T, class A>
requires Encodable<T>
struct Encode<std::vector<T, A>> {
  static WriteStatus encode(JsonWriter& w, const std::vector<T, A>& v) {
    return detail::encode_sequence(w, v);
  }
};
template <class T, class C, class A>
requires Encodable<T>
struct Encode<std::set<T, C, A>> {
  static WriteStatus encode(JsonWriter& w, const std::set<T, C, A>& v) {
    return detail::encode_sequence(w, v);
  }
};
template <class T, class H, class E, class A>
requires Encodable<T>
struct Encode<std::unordered_set<T, H, E, A>> {
  static WriteStatus encode(JsonWriter& w, const std::unordered_set<T, H, E, A>& v) {
    return detail::encode_sequence(w, v);
  }
};
template <class K, class T, class C, class A>
requires Encodable<T> &&
    (std::is_integral_v<K> ||
     std::is_convertible_v<const K&, std::string_view>)struct Encode<std::map<K, T, C, A>> {
  static WriteStatus encode(JsonWriter& w, const std::map<K, T, C, A>& v) {
    return detail::encode_map(w, v);
  }
};
template <class K, class T, class H, class E, class A>
requires Encodable<T> &&
    (std::is_integral_v<K> ||
     std::is_convertible_v<const K&,
                           std::string_view>)struct Encode<std::unordered_map<K, T, H, E, A>> {
  static WriteStatus encode(JsonWriter& w, const std::unordered_map<K, T, H, E, A>& v) {
    return detail::encode_map(w, v);
  }
};
template <class A, class B>
requires Encodable<A> && Encodable<B>
struct Encode<std::pair<A, B>> {
  static WriteStatus encode(JsonWriter& w, const std::pair<A, B>& v) {
    TARNEL_TRY_VOID(w.begin_array());
    TARNEL_TRY_VOID(json::encode(w, v.first));
    TARNEL_TRY_VOID(json::encode(w, v.second));
    return w.end_array();
  }
};
template <class... T>
requires(Encodable<T>&&...) struct Encode<std::tuple<T...>> {
  static WriteStatus encode(JsonWriter& w, const std::tuple<T...>& v) {
    TARNEL_TRY_VOID(w.begin_array());
    WriteStatus status;
    std::apply(
        [&](const auto&... items) { ((status = status ? json::encode(w, items) : status), ...); },
        v);
    if (!status) return status;
    return w.end_array();
  }
};

}  // namespace tarnel::engine::json
