#pragma once
// The constraint fields of the graph metadata: the named-constraint table and the DDL constraint
// sets. Only read, never written.
//
// `NamedConstraint` JSON forms: an object with "kind", "entity" (may be left out: Node),
// "node_type" and "properties"; or an array in that order, in which `entity` may be left off only
// together with everything after it, so ["Unique"] is short at position 2.
//
// The sets are ordered ascending, texts compared bytewise (a proper prefix first), pairs by first
// then second, property lists element by element; an entry given twice is kept once. Each element
// is a JSON array of exactly two values.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/enumerations.h"
#include "engine/graph/records/keyed_maps.h"

namespace tarnel::engine::records {

struct NamedConstraint {
  ConstraintKind kind = ConstraintKind::Unique;
  ConstraintEntity entity = ConstraintEntity::Node;
  std::string node_type;
  std::vector<std::string> properties;  // JSON order, repeats kept

  friend bool operator==(const NamedConstraint&, const NamedConstraint&) = default;
};

const json::Record<NamedConstraint>& json_record(json::Tag<NamedConstraint>);

// Constraint name to constraint; a name given again keeps the later one.
using ConstraintNames = TextMap<NamedConstraint>;
// (type name, property list).
using UniqueConstraintSet = std::set<std::pair<std::string, std::vector<std::string>>>;
// (type name, property name).
using StringPairSet = std::set<TextPair>;

[[nodiscard]] json::DecodeResult<ConstraintNames> decode_constraint_names(json::Source& in);
[[nodiscard]] json::DecodeResult<UniqueConstraintSet> decode_unique_constraint_set(
    json::Source& in);
[[nodiscard]] json::DecodeResult<StringPairSet> decode_string_pair_set(json::Source& in);

}  // namespace tarnel::engine::records
