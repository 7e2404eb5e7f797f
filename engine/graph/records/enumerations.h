#pragma once
// The data-free enumerations of the constraint records: which kind of constraint a declaration is,
// and whether it applies to nodes or to relationships. In JSON a variant is its name, letter case
// included, as a string or as the only key of an object whose value is null; variants are never
// read by index.

#include <cstdint>
#include <string_view>

#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::records {

enum class ConstraintKind : std::uint8_t { Unique, NotNull, NodeKey, PropertyType };
enum class ConstraintEntity : std::uint8_t { Node, Relationship };

const json::Enum<ConstraintKind>& json_enum(json::Tag<ConstraintKind>);
const json::Enum<ConstraintEntity>& json_enum(json::Tag<ConstraintEntity>);

[[nodiscard]] json::DecodeResult<ConstraintKind> decode_constraint_kind(json::Source& in);
[[nodiscard]] json::DecodeResult<ConstraintEntity> decode_constraint_entity(json::Source& in);

}  // namespace tarnel::engine::records
