#pragma once
// The errors a locked schema makes of lint findings. A graph whose schema is locked promises that
// queries use only what the schema declares: a property read that neither the node type metadata
// nor the schema definition knows, or a comparison that the declared property type rules out,
// refuses the query instead of warning.
//
// Pure functions; any thread may call them.

#include <expected>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/binder/lint_findings.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The first unknown property read, in list order, that the node type's schema definition does not
// declare either, as "Unknown property '{}' on {}, referenced in {}.{}" with the valid properties
// (the node type metadata's, in byte order) and the lock's remedy on two more lines.
[[nodiscard]] std::expected<void, EngineError::Schema> check_unknown_properties(
    const std::vector<UnknownPropertyRef>& unknown_properties, const DirGraph& graph);

// The first diagnostic marked `locked_error`, its text followed by the lock's remedy.
[[nodiscard]] std::expected<void, EngineError::Schema> unknown_property_locked_error(
    const std::vector<PredicateDiagnostic>& predicate_diagnostics);

}  // namespace tarnel::engine::cypher
