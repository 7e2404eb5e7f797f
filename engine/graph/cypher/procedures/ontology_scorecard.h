#pragma once
// The scorecard of `CALL ontology_audit()`: for every check the graph's ontology declares, how
// many elements fail it, how many of those an `exempt` declaration excuses, how many elements the
// check covers, the failing share and the declared severity. Relationship checks come first
// (declarations by name, checks by kind), then class checks (classes by name, required_properties
// before property_types). An axis splits each check's record by the class of the failing
// element's domain-side node, or by property.
//
// Every check runs over the whole graph and keeps all its rows, which the counts need. Read-only,
// on the caller's thread.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/procedures/schema_rows.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

enum class AuditAxis : std::uint8_t { None, DomainClass, Property };

using ScorecardRecord = OntologyAuditRow;

// The records, or "ontology_audit: no ontology declared — define one with define_ontology()" and
// the failures of the checks.
[[nodiscard]] Result<std::vector<ScorecardRecord>, std::string> compute_ontology_scorecard(
    const DirGraph& graph, AuditAxis axis);

}  // namespace tarnel::engine::cypher
