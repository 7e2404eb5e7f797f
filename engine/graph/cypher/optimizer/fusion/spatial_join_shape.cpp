/*
 * Holds the checks that decide whether patterns and a WHERE can become a spatial join.
 * find_contains_predicate picks the containment test out of the condition and keeps the rest as
 * remainder, spatial_join_side reduces a pattern to a variable and a type, and spatial_types_ok
 * compares the two types with the graph's spatial configuration. They are independent of one
 * another; the caller combines their results.
 */
#include "engine/graph/cypher/optimizer/fusion/spatial_join_shape.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/optimizer/simplification/secondary_label_use.h"

namespace tarnel::engine::cypher {
namespace {

// contains(x, y) <> false as the parser writes a bare call in a WHERE.
std::optional<ContainsPredicate> contains_comparison(const Predicate& p) {
  const auto* c = p.as<Predicate::Comparison>();
  if (c == nullptr || c->op != ComparisonOp::NotEquals) return std::nullopt;
  const auto* literal = c->right.as<Expression::Literal>();
  // The value's kind is tested before as_boolean reads it. A comparison with true is not this form
  // and gives none.
  if (literal == nullptr || literal->value.kind() != ValueKind::Boolean ||
      literal->value.as_boolean()) {
    return std::nullopt;
  }
  const auto* call = c->left.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != "contains" || call->args.size() != 2) return std::nullopt;
  const auto* container = call->args[0].as<Expression::Variable>();
  if (container == nullptr) return std::nullopt;
  ContainsPredicate out;
  out.container_var = container->name;
  if (const auto* probe = call->args[1].as<Expression::Variable>()) {
    // A bare variable as second argument means the node's location; centroid(p) means a point
    // taken from its geometry. Any other argument, such as a property access, gives none.
    out.probe_var = probe->name;
    out.probe_kind = SpatialProbeKind::Location;
  } else if (const auto* centroid = call->args[1].as<Expression::FunctionCall>();
             centroid != nullptr && centroid->name == "centroid" && centroid->args.size() == 1 &&
             centroid->args.front().is<Expression::Variable>()) {
    out.probe_var = centroid->args.front().as<Expression::Variable>()->name;
    out.probe_kind = SpatialProbeKind::Centroid;
  } else {
    return std::nullopt;
  }
  // contains(a, a) relates a node to itself and gives no pair of sides to join.
  if (out.probe_var == out.container_var) return std::nullopt;
  return out;
}

}  // namespace

std::optional<ContainsPredicate> find_contains_predicate(const Predicate& predicate) {
  // Looks at the two direct operands of the top AND only. And(And(x, y), contains(a, p)) yields
  // the test with And(x, y) as remainder, while And(And(contains(a, p), x), y) yields none. If
  // both operands are containment tests, the left is joined on and the right is kept as a filter.
  if (const auto* both = predicate.as<Predicate::And>()) {
    if (auto found = contains_comparison(*both->left)) {
      found->remainder = *both->right;
      return found;
    }
    if (auto found = contains_comparison(*both->right)) {
      found->remainder = *both->left;
      return found;
    }
    return std::nullopt;
  }
  // Without an AND the test is the whole condition, and the remainder stays unset.
  return contains_comparison(predicate);
}

std::optional<SpatialJoinSide> spatial_join_side(const Pattern& pattern, const DirGraph& graph) {
  if (pattern.elements.size() != 1) return std::nullopt;
  const NodePattern* node = pattern.elements.front().node();
  if (node == nullptr || !node->variable || !node->node_type || !node->extra_labels.empty() ||
      node->alt_labels || !node->label_params.empty() ||
      (node->properties && !node->properties->empty())) {
    return std::nullopt;
  }
  // The join is given one primary type per side, so a label that involves secondary labels cannot
  // be expressed by it.
  if (pattern_uses_secondary_labels(graph, *node)) return std::nullopt;
  return SpatialJoinSide{*node->variable, *node->node_type};
}

bool spatial_types_ok(const DirGraph& graph, const std::string& container_type,
                      const std::string& probe_type, SpatialProbeKind probe_kind) {
  const auto& configs = graph.declarations.spatial_configs;
  const auto container = configs.find(container_type);
  const auto probe = configs.find(probe_type);
  // Both types need an entry, even though different fields are read from each.
  if (container == configs.end() || probe == configs.end()) return false;
  if (!container->second.geometry) return false;
  // An area with a geometry and a place with only a location can be joined for contains(a, p) but
  // not for contains(a, centroid(p)).
  return probe_kind == SpatialProbeKind::Centroid ? probe->second.geometry.has_value()
                                                  : probe->second.location.has_value();
}

}  // namespace tarnel::engine::cypher
