/*
 * Decodes a property shape from JSON and renders one as text. A shape is a tree: a list owns one
 * element shape, a map holds a shape and a flag per key, and a scalar ends the branch. Decoding
 * matches the variant name, reads its payload, then closes the enum, and stops at the first error.
 */
#include "engine/graph/records/property_shapes.h"

namespace tarnel::engine::records {
namespace {

// The order is binding: decode_property_shape casts an index into this list to
// PropertyShape::Kind.
const std::vector<std::string>& shape_variant_names() {
  static const std::vector<std::string> names{"List", "Map", "Scalar"};
  return names;
}

}  // namespace

const json::Enum<ScalarKind>& json_enum(json::Tag<ScalarKind>) {
  static const json::Enum<ScalarKind> e({{"String", ScalarKind::String},
                                         {"Integer", ScalarKind::Integer},
                                         {"Float", ScalarKind::Float},
                                         {"Boolean", ScalarKind::Boolean},
                                         {"DateTime", ScalarKind::DateTime}});
  return e;
}

json::DecodeResult<std::size_t> match_scalar_kind_name(std::string_view name) {
  const auto& e = json_enum(json::Tag<ScalarKind>{});
  // The result is the enumerator's numeric value, not a position looked up in names().
  if (auto kind = e.from_name(name)) return static_cast<std::size_t>(*kind);
  return std::unexpected(json::unknown_variant(name, e.names()));
}

json::DecodeResult<PropertyShape> decode_property_shape(json::Source& in) {
  auto head = in.enum_head();
  if (!head) return std::unexpected(std::move(head).error());
  const auto& names = shape_variant_names();
  // The list size marks "no match", as no valid index can equal it.
  std::size_t variant = names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == head->name) variant = i;
  }
  if (variant == names.size()) {
    return std::unexpected(in.fix(json::unknown_variant(head->name, names)));
  }
  // A bare "List" names a variant but brings no payload, and all three variants need one.
  if (!head->has_value) {
    return std::unexpected(
        in.fix(json::invalid_type(json::Unexpected::unit_variant(), "newtype variant")));
  }
  PropertyShape shape;
  shape.kind = static_cast<PropertyShape::Kind>(variant);
  switch (shape.kind) {
    case PropertyShape::Kind::List: {
      auto element = json::decode<PropertyShape>(in);
      if (!element) return std::unexpected(std::move(element).error());
      // The element lives on the heap because a shape cannot contain itself by value.
      shape.element = std::make_unique<PropertyShape>(std::move(*element));
      break;
    }
    case PropertyShape::Kind::Map: {
      using Entries = std::map<std::string, std::pair<PropertyShape, bool>>;
      auto entries = json::decode<Entries>(in);
      if (!entries) return std::unexpected(std::move(entries).error());
      shape.entries = std::move(*entries);
      break;
    }
    case PropertyShape::Kind::Scalar: {
      auto scalar = json::decode<ScalarKind>(in);
      if (!scalar) return std::unexpected(std::move(scalar).error());
      shape.scalar = *scalar;
      break;
    }
  }
  // Must follow the payload read; if closing fails, the finished shape is dropped.
  if (auto closed = in.end_enum(); !closed) return std::unexpected(std::move(closed).error());
  return shape;
}

// Recurses through the tree. A map with a string "a" flagged true and a list of integers "b"
// flagged false gives Map{a: Scalar(String) true, b: List(Scalar(Integer)) false}; an empty map
// gives Map{}.
std::string property_shape_text(const PropertyShape& shape) {
  switch (shape.kind) {
    case PropertyShape::Kind::List:
      return "List(" + (shape.element ? property_shape_text(*shape.element) : std::string()) + ")";
    case PropertyShape::Kind::Map: {
      std::string out = "Map{";
      bool first = true;
      for (const auto& [key, entry] : shape.entries) {
        if (!first) out += ", ";
        first = false;
        out += key + ": " + property_shape_text(entry.first) + (entry.second ? " true" : " false");
      }
      return out + "}";
    }
    case PropertyShape::Kind::Scalar:
      return "Scalar(" + std::string(json_enum(json::Tag<ScalarKind>{}).name(shape.scalar)) + ")";
  }
  // Reached only when kind holds a value outside the three cases.
  return {};
}

}  // namespace tarnel::engine::records
