#pragma once
// Enumerations whose variants carry fields, tagged by a key inside their object ("kind", "type").
//
//   struct FieldRef { enum class Kind { Property, Derived } kind; std::string name, calculation_id,
//                     column; };
//   struct PropertyFields { std::string name; };
//   struct DerivedFields { std::string calculation_id; std::string column; };
//
//   inline const json::TaggedUnion<FieldRef>& json_union(json::Tag<FieldRef>) {
//     static const auto u = json::TaggedUnion<FieldRef>("FieldRef", "kind")
//         .variant("property",
//                  json::Record<PropertyFields>::variant("FieldRef", "Property")
//                      .required("name", &PropertyFields::name).deny_unknown_fields(),
//                  [](PropertyFields&& f) { return FieldRef{FieldRef::Kind::Property, f.name}; })
//         .variant("derived", ..., ...);
//     return u;
//   }
//
// Forms: an object with the tag under the tag key, anywhere among the variant's own keys; or an
// array whose first element is the tag and whose other elements are the variant's fields in
// order. The tag is read as soon as it is met: a name ("unknown variant `x`, expected `a` or
// `b`"); in buffered content also the variant's index ("invalid value: integer `2`, expected
// variant index 0 <= i < 2"); anything else is "invalid type: ..., expected variant identifier".
// A second tag is "duplicate field `kind`"; no tag (an object without it, an empty array) is
// "missing field `kind`", reported when the object or array has been read. Any other JSON value is
// "invalid type: ..., expected internally tagged enum Name". The variant's fields are then read
// from the buffered rest with the content rules (surplus elements: "invalid length N, expected M
// elements in sequence"); errors there carry, from text, the position after the whole value.
// A unit variant ignores whatever else the object or array holds. An error in the tag records the
// tag key (or "[0]") in the error's path; the variant's own fields record their names as usual.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::json {

namespace detail {

// The type-erased decoder behind `TaggedUnion<U>`: finds the variant and its buffered rest.
class TaggedCore {
 public:
  TaggedCore(std::string_view enum_name, std::string_view tag_key);

  void add_name(std::string_view name) { names_.emplace_back(name); }
  [[nodiscard]] const std::string& expected() const { return expected_; }
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }

  struct Found {
    std::size_t variant;
    Content rest;  // an object's other entries, or an array's elements after the tag
  };
  [[nodiscard]] DecodeResult<Found> read(Source& source) const;

 private:
  [[nodiscard]] DecodeResult<std::size_t> read_tag(Source& source) const;

  std::string expected_;
  std::string tag_key_;
  std::vector<std::string> names_;
};

}  // namespace detail

template <class U>
class TaggedUnion {
 public:
  TaggedUnion(std::string_view enum_name, std::string_view tag_key) : core_(enum_name, tag_key) {}

  // A variant with fields read by `fields` (usually `Record<V>::variant(...)`), made into U by
  // `make(V&&)`.
  template <class V, class Make>
  TaggedUnion& variant(std::string_view tag, const Record<V>& fields, Make make) {
    core_.add_name(tag);
    readers_.push_back([fields, make](Source& rest) -> DecodeResult<U> {
      auto v = fields.decode(rest);
      if (!v) return std::unexpected(std::move(v).error());
      return make(std::move(*v));
    });
    return *this;
  }
  // A variant without fields.
  TaggedUnion& unit(std::string_view tag, U value) {
    core_.add_name(tag);
    readers_.push_back([value](Source&) -> DecodeResult<U> { return value; });
    return *this;
  }

  [[nodiscard]] DecodeResult<U> decode(Source& source) const {
    auto found = core_.read(source);
    if (!found) return std::unexpected(std::move(found).error());
    ContentSource rest(found->rest, InputKind::Content);
    return readers_[found->variant](rest);
  }

  [[nodiscard]] const std::string& expected() const { return core_.expected(); }
  [[nodiscard]] const std::vector<std::string>& names() const { return core_.names(); }

 private:
  detail::TaggedCore core_;
  std::vector<std::function<DecodeResult<U>(Source&)>> readers_;
};

template <class T>
concept JsonTaggedUnion = requires {
  json_union(Tag<T>{}).decode(std::declval<Source&>());
};

template <class T>
requires JsonTaggedUnion<T>
struct Decode<T> {
  static DecodeResult<T> decode(Source& s) { return json_union(Tag<T>{}).decode(s); }
};

}  // namespace tarnel::engine::json
