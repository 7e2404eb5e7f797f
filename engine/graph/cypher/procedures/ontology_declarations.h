#pragma once
// How the ontology procedures read a graph's declared ontology: which checks a relationship
// declaration enables, how a class widens to its declared descendants, which property list each
// property check works on, and whether a connection type has edges at all. The ontology itself is
// the graph's decoded metadata record (records::OntologyStore); nothing here changes it.
//
// A node belongs to a class when its primary type name is one of the names the class widens to;
// secondary labels are not consulted. Pure functions over a borrowed graph; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/procedures/schema_rows.h"
#include "engine/graph/records/ontology.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// The declared severity of a check: 0 advisory, 1 warn, 2 error.
using Severity = records::EnforcementLevel;
// One check of a relationship declaration, 0 domain to 8 transitive (relationship_check_name).
using CheckKind = RelationshipCheck;

inline constexpr std::string_view kRequiredPropertiesCheck = "required_properties";
inline constexpr std::string_view kPropertyTypesCheck = "property_types";

// Whether the graph declares at least one class or relationship.
[[nodiscard]] bool ontology_declared(const DirGraph& graph);

// The checks the declaration enables, in ascending kind: domain and range when present, required
// when set, the property checks when their lists are non-empty, cardinality when present, inverse
// when named and enforced, symmetric and transitive when set.
[[nodiscard]] std::vector<CheckKind> declared_check_kinds(const records::RelationshipDecl& decl);

// The is_a chain of `class_name` (its parent, the parent's parent, ...), without the class itself;
// it ends at an undeclared class or one without is_a, and after as many steps as the map has
// entries, so a cycle ends too.
[[nodiscard]] std::vector<std::string> node_type_ancestors(const records::ClassMap& classes,
                                                           std::string_view class_name);

// The class itself (declared or not), then every declared class, in name order, whose ancestor
// chain holds it.
[[nodiscard]] std::vector<std::string> class_with_descendants(const records::ClassMap& classes,
                                                              std::string_view class_name);

// `class_with_descendants` of each listed class in turn, in list order.
[[nodiscard]] std::vector<std::string> widened_class_names(std::span<const std::string> classes,
                                                           const records::ClassMap& class_map);
inline constexpr auto& class_type_names = widened_class_names;

// The list without later repeats of a name: the property list of a required_properties check.
[[nodiscard]] std::vector<std::string> distinct_names(std::span<const std::string> names);

// The declared property names in byte order: the property list of a property_types check.
[[nodiscard]] std::vector<std::string> property_type_names(
    const std::map<std::string, std::string>& property_types);

// Whether some live edge has the connection type `relationship`; stops at the first.
[[nodiscard]] bool relationship_has_edges(const DirGraph& graph, std::string_view relationship);

// The number of live edges of the connection type `relationship`.
[[nodiscard]] std::uint64_t relationship_edge_count(const DirGraph& graph,
                                                    std::string_view relationship);

// The number of nodes of the types the class widens to, from the type index (a name without a
// node list counts 0).
[[nodiscard]] std::uint64_t class_node_count(const DirGraph& graph, std::string_view class_name);

// The primary type name of a live node; none for a node that does not resolve, and the interner's
// invariant text for a type key it lacks.
[[nodiscard]] Result<std::optional<std::string_view>, std::string> node_primary_type_name(
    const DirGraph& graph, std::uint32_t node);

}  // namespace tarnel::engine::cypher
