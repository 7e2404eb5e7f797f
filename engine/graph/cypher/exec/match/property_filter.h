#pragma once
// Property conditions of node and edge patterns (inline property maps and the conditions the
// optimiser pushes into patterns from WHERE): whether one value or one node satisfies one
// condition. Node scans and hop expansion use this one test.
//
// A value satisfies a condition as follows. Null satisfies nothing. `Equals` compares two lists
// (or two maps) with the three-valued equality, anything else with the filter equality (numbers
// across kinds by exact value, a text with its one-element list form ["x"], never NaN);
// `EqualsParam` does the same with a given, non-Null parameter. Row-dependent conditions
// (`EqualsVar`, `EqualsNodeProp`) hold for nothing: callers bind them to values first. `In` is
// two-valued set membership. The orderings and `Range` use the predicate order of property
// conditions; values without a common order never satisfy them. The text tests need a text; an
// empty pattern text takes every text.
//
// A node's property is read by name with the pseudo-properties ("id" and "title" the node's own
// fields; "name" a stored property or else the title; "type", "label", "node_type" a stored
// property or else the type name). A text equality on any other name compares the stored text in
// place without building a value.
//
// Thread safety: pure reads; callable from every scan and expansion worker at once.

#include <string_view>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

// `params` may be null (no parameters).
[[nodiscard]] bool value_matches_condition(const QueryParams* params, const Value& value,
                                           const PropertyCondition& condition);

// Requires: `condition` is `StartsWith`, `Contains`, `EndsWith`, or `Equals` of a `String`.
[[nodiscard]] bool text_matches_condition(const PropertyCondition& condition,
                                          std::string_view text);

// Whether the condition is a text test (`StartsWith`, `Contains`, `EndsWith`, `Equals` of a text).
[[nodiscard]] bool is_text_condition(const PropertyCondition& condition);

// Whether the node behind `view`, of type `type_name`, satisfies `condition` on property `name`
// (whose key is `key`).
[[nodiscard]] bool node_matches_property_filter(const QueryParams* params, const NodeView& view,
                                                std::string_view type_name, std::string_view name,
                                                InternedKey key,
                                                const PropertyCondition& condition);

}  // namespace tarnel::engine::cypher
