#pragma once
// `TypedValue`: one value of the graph as the viewer shows it and sends it. Twelve variants in a
// fixed order; the wire form (protocol/wire_values.h) tags each with its "type" spelling. Values
// that a reader could round (64-bit integers, unique ids, the seconds of a duration) and the
// calendar texts are held as the text the value conversion produced, and written unchanged. A map
// keeps its entries in their stored order.
//
// Plain value type: copies are deep, concurrent reads are safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnel::visual {

// Declaration order is the variant order of `TypedValue::payload`.
enum class TypedValueType : std::uint8_t {
  UniqueId,
  Int64,
  Float64,
  String,
  Boolean,
  Date,
  Timestamp,
  Point,
  Duration,
  Null,
  List,
  Map,
};

struct TypedValue {
  // The decimal digits of a node's unique id.
  struct UniqueId {
    std::string digits;
    friend bool operator==(const UniqueId&, const UniqueId&) = default;
  };
  // The signed decimal digits of a 64-bit integer.
  struct Int64 {
    std::string digits;
    friend bool operator==(const Int64&, const Int64&) = default;
  };
  struct Float64 {
    double value = 0.0;
    friend bool operator==(const Float64&, const Float64&) = default;
  };
  struct String {
    std::string text;
    friend bool operator==(const String&, const String&) = default;
  };
  struct Boolean {
    bool value = false;
    friend bool operator==(const Boolean&, const Boolean&) = default;
  };
  // "YYYY-MM-DD".
  struct Date {
    std::string text;
    friend bool operator==(const Date&, const Date&) = default;
  };
  // "YYYY-MM-DD HH:MM:SS" with a decimal fraction when the time has one.
  struct Timestamp {
    std::string text;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
  };
  struct Point {
    double lat = 0.0;
    double lon = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Duration {
    std::int32_t months = 0;
    std::int32_t days = 0;
    // Signed decimal digits.
    std::string seconds;
    friend bool operator==(const Duration&, const Duration&) = default;
  };
  struct Null {
    friend bool operator==(const Null&, const Null&) = default;
  };
  struct List {
    std::vector<TypedValue> items;
    friend bool operator==(const List&, const List&);
  };
  struct MapEntry;
  struct Map {
    std::vector<MapEntry> entries;
    friend bool operator==(const Map&, const Map&);
  };

  using Payload = std::variant<UniqueId, Int64, Float64, String, Boolean, Date, Timestamp, Point,
                               Duration, Null, List, Map>;

  Payload payload = Null{};

  [[nodiscard]] TypedValueType type() const { return static_cast<TypedValueType>(payload.index()); }

  [[nodiscard]] static TypedValue unique_id(std::string digits) {
    return {UniqueId{std::move(digits)}};
  }
  [[nodiscard]] static TypedValue int64(std::string digits) { return {Int64{std::move(digits)}}; }
  [[nodiscard]] static TypedValue float64(double v) { return {Float64{v}}; }
  [[nodiscard]] static TypedValue string(std::string text) { return {String{std::move(text)}}; }
  [[nodiscard]] static TypedValue boolean(bool v) { return {Boolean{v}}; }
  [[nodiscard]] static TypedValue date(std::string text) { return {Date{std::move(text)}}; }
  [[nodiscard]] static TypedValue timestamp(std::string text) {
    return {Timestamp{std::move(text)}};
  }
  [[nodiscard]] static TypedValue point(double lat, double lon) { return {Point{lat, lon}}; }
  [[nodiscard]] static TypedValue duration(std::int32_t months, std::int32_t days,
                                           std::string seconds) {
    return {Duration{months, days, std::move(seconds)}};
  }
  [[nodiscard]] static TypedValue null() { return {Null{}}; }
  [[nodiscard]] static TypedValue list(std::vector<TypedValue> items);
  [[nodiscard]] static TypedValue map(std::vector<MapEntry> entries);

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&payload);
  }

  friend bool operator==(const TypedValue&, const TypedValue&) = default;
};

struct TypedValue::MapEntry {
  std::string key;
  TypedValue value;
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};

// The "type" spelling of a variant: "unique-id", "int64", ..., "map".
[[nodiscard]] std::string_view typed_value_type_name(TypedValueType type);

}  // namespace tarnel::visual
