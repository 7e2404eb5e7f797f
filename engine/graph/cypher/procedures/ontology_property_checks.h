#pragma once
// The property checks of the ontology: a class or a relationship declaration may require
// properties (`required_properties`: present and not Null) and declare their types
// (`property_types`: a present, non-Null value must match the declared type name,
// value_type_match.h). These tests find the nodes of a class and the edges of a relationship type
// that fail one check, and mark the edges whose source an `exempt` declaration excuses.
//
// Data never makes them fail; the failures are the invariant texts of a graph whose interned
// names or declaration lists are inconsistent. Read-only; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/procedures/ontology_declarations.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

// One edge failing one relationship property check.
struct EdgePropertyFinding {
  std::vector<std::string> properties;  // the failing names, in the check's property order
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  bool exempt = false;  // the source's class is excused from this check
};

// The edges of connection type `relationship` failing its required_properties check (kind
// RequiredProperties) or, for any other kind, its property_types check; in edge order.
[[nodiscard]] Result<std::vector<EdgePropertyFinding>, std::string>
relationship_property_violations(const DirGraph& graph, std::string_view relationship,
                                 const records::RelationshipDecl& decl, CheckKind kind);

// The names of `properties` the node (found under `type_name`) fails for the class check `check`
// ("required_properties", else the property_types check), in list order. A declared id or title
// field name reads the node's id or title. Under the property_types check every listed name must
// be a key of the class's `property_types`.
[[nodiscard]] Result<std::vector<std::string>, std::string> failing_class_properties(
    const DirGraph& graph, const NodeView& node, std::string_view type_name,
    const records::ClassDecl& decl, std::string_view check,
    std::span<const std::string> properties);
inline constexpr auto& class_property_failures = failing_class_properties;

// One node failing a class check.
struct ClassViolation {
  std::string type_name;                // the type the node was found under
  std::vector<std::string> properties;  // its failing names, in the check's property order
  std::uint32_t node = 0;
};

struct ClassScan {
  std::uint64_t examined = 0;  // the resolved nodes of the class and its descendants
  std::vector<ClassViolation> violations;
};

// The nodes of `class_name` and its declared descendants (types in widening order, nodes in
// type-list order) failing the class check over `properties`.
[[nodiscard]] Result<ClassScan, std::string> class_property_violations(
    const DirGraph& graph, std::string_view class_name, const records::ClassDecl& decl,
    std::string_view check, std::span<const std::string> properties);
inline constexpr auto& class_violation_scan = class_property_violations;

}  // namespace tarnel::engine::cypher
