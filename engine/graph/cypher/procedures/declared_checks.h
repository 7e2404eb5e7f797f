#pragma once
// One declared check of one relationship declaration, carried out by the rule that the check
// stands for with parameters taken from the declaration, so that the ontology forms flag exactly
// what the same rule flags when called by hand: domain and range by the endpoint class scan over
// the declared class and its descendants, required and cardinality by the rule once per class of
// the domain, the property checks by relationship_property_violations, inverse, symmetric and
// transitive by their rules. The rules check the YIELD items they are given as usual.
//
// Read-only, on the caller's thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/graph/cypher/procedures/ontology_declarations.h"
#include "engine/graph/cypher/procedures/rule_params.h"
#include "engine/graph/cypher/procedures/rule_row_sink.h"

namespace tarnel::engine::cypher {

// What a check says of its rows beyond the rows themselves: one exempt flag and one list of
// failing property names per row, both filled by the edge property checks only (every other
// check leaves both empty: no row exempt, no property named).
struct CheckMarks {
  std::vector<bool> exempt;
  std::vector<std::vector<std::string>> properties;
};

// Runs check `kind` of the declaration `relationship`; its rows go to `sink`. Fails with a rule's
// text, or with "declared_checks gated on presence" / "gated on presence" for a kind the
// declaration does not enable.
[[nodiscard]] Result<CheckMarks, std::string> run_declared_check(
    const DirGraph& graph, std::string_view relationship, const records::RelationshipDecl& decl,
    CheckKind kind, std::span<const YieldItem> yield_items, RuleRowSink& sink);

// One row per pair, binding the first node under `first` and the second under `second`.
void edge_pair_rows(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                    const std::string& first, const std::string& second, RuleRowSink& sink);

}  // namespace tarnel::engine::cypher
