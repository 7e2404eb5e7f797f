/*
 * Tests the shape of patterns and count calls for the aggregate fusions, and splices a fused
 * clause into the clause list. The pointers and references returned refer into the tree that was
 * passed in, so they must not outlive it or an edit of it.
 */
#include "engine/graph/cypher/optimizer/fusion/aggregate/aggregate_clause_shapes.h"

#include <iterator>
#include <utility>

namespace tarnel::engine::cypher {

bool node_has_conditions(const NodePattern& node) {
  return node.properties && !node.properties->empty();
}

bool edge_has_conditions(const EdgePattern& edge) { return edge.properties.has_value(); }

const Expression::FunctionCall* count_call(const Expression& expression) {
  const auto* call = expression.as<Expression::FunctionCall>();
  // The name is compared exactly, so only lower-case "count" matches.
  if (call == nullptr || call->name != "count" || call->args.size() != 1) return nullptr;
  return call;
}

bool is_count_star(const Expression& expression) {
  const Expression::FunctionCall* call = count_call(expression);
  return call != nullptr && !call->distinct && call->args.front().is<Expression::Star>();
}

std::optional<std::string> counted_variable(const Expression::FunctionCall& call) {
  if (call.args.size() != 1) return std::nullopt;
  const auto* v = call.args.front().as<Expression::Variable>();
  if (v == nullptr) return std::nullopt;
  return v->name;
}

const std::optional<std::string>& node_variable(const PatternElement& element) {
  // Gives the function something lasting to refer to when the element is not a node.
  static const std::optional<std::string> none;
  const NodePattern* node = element.node();
  return node != nullptr ? node->variable : none;
}

bool is_one_hop(const std::vector<PatternElement>& elements) {
  return elements.size() == 3 && elements[0].node() != nullptr && elements[1].edge() != nullptr &&
         elements[2].node() != nullptr;
}

// Needs `first <= last < clauses.size()`. With 0 and 2, slot 0 is overwritten, slots 1 and 2 are
// erased and later clauses move up by two. Pointers into the list are invalid afterwards.
void replace_clause_run(std::vector<Clause>& clauses, std::size_t first, std::size_t last,
                        Clause fused) {
  const auto begin = clauses.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = clauses.begin() + static_cast<std::ptrdiff_t>(last) + 1;
  *begin = std::move(fused);
  clauses.erase(std::next(begin), end);
}

}  // namespace tarnel::engine::cypher
