/*
 * Turns a clause into its display text by visiting the variant that holds it. `clause_plan_label`
 * picks the branch from the clause's type: the two MATCH kinds go through `match_label`, which
 * appends what `clause_node_labels` collects, and schema commands go through `schema_label`. The
 * remaining branches return a fixed word or format a few fields of their own clause.
 */
#include "engine/graph/cypher/optimizer/clause_labels.h"

#include <fmt/format.h>

#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/base/overloaded.h"

namespace tarnel::engine::cypher {
namespace {

// The first colon comes from the format and the later ones from the separator, so labels Person
// and City give "Match :Person, :City". Without labels the bare head is returned, with no space or
// colon left at the end.
std::string match_label(std::string_view head, const MatchClause& match) {
  const std::vector<std::string> labels = clause_node_labels(match);
  if (labels.empty()) return std::string(head);
  return fmt::format("{} :{}", head, fmt::join(labels, ", :"));
}

std::string_view index_type_keyword(IndexType type) {
  switch (type) {
    case IndexType::Unspecified:
      return "INDEX";
    case IndexType::Range:
      return "RANGE";
    case IndexType::Text:
      return "TEXT";
    case IndexType::Point:
      return "POINT";
    case IndexType::Fulltext:
      return "FULLTEXT";
    case IndexType::Vector:
      return "VECTOR";
    case IndexType::Lookup:
      return "LOOKUP";
  }
  // Reached only by a value that is none of the enumerators above. As the switch has no default, a
  // compiler can still warn when an enumerator is added and not handled.
  return "INDEX";
}

std::string schema_label(const SchemaCommand& command) {
  using S = SchemaCommand;
  // The visitor must accept each alternative of the variant, so a new command kind without a
  // lambda here does not compile. The lambdas spell out std::string because std::visit needs the
  // same return type from all of them.
  return std::visit(
      Overloaded{
          [](const S::ShowOntology&) -> std::string { return "ShowOntology"; },
          [](const S::CreateIndex& c) -> std::string {
            // The parser records a written kind only as RANGE; a bare CREATE INDEX has none.
            if (c.index.index_type == IndexType::Unspecified) return "CreateIndex";
            return fmt::format("CreateIndex ({})", index_type_keyword(c.index.index_type));
          },
          [](const S::UnsupportedIndexType& c) -> std::string {
            // Prints the same form as a supported kind, so Vector gives "CreateIndex (VECTOR)"
            // whichever of the two commands carries it.
            return fmt::format("CreateIndex ({})", index_type_keyword(c.index_type));
          },
          [](const S::DropIndex&) -> std::string { return "DropIndex"; },
          [](const S::ShowIndexes&) -> std::string { return "ShowIndexes"; },
          [](const S::ShowProcedures&) -> std::string { return "ShowProcedures"; },
          [](const S::ShowFunctions&) -> std::string { return "ShowFunctions"; },
          [](const S::Constraint& c) -> std::string {
            // A constraint command holds a variant of its own, so its label needs a second visit.
            return std::visit(
                Overloaded{
                    [](const ConstraintCommand::Create&) -> std::string {
                      return "CreateConstraint";
                    },
                    [](const ConstraintCommand::Drop&) -> std::string { return "DropConstraint"; },
                    [](const ConstraintCommand::Show&) -> std::string { return "ShowConstraints"; },
                },
                c.command.kind);
          },
      },
      command.kind);
}

}  // namespace

std::vector<std::string> clause_node_labels(const MatchClause& match) {
  std::vector<std::string> labels;
  for (const Pattern& pattern : match.patterns) {
    for (const PatternElement& element : pattern.elements) {
      const NodePattern* node = element.node();
      if (node == nullptr) continue;
      // A present list of alternatives hides `node_type` even when it is empty. The alternatives
      // of one node form a single entry, such as "Person|Robot", so the entries still match nodes
      // one to one.
      if (node->alt_labels) {
        if (!node->alt_labels->empty()) {
          labels.push_back(fmt::format("{}", fmt::join(*node->alt_labels, "|")));
        }
      } else if (node->node_type) {
        // `extra_labels` are not read here. Repeats are kept: a pattern from one Person node to
        // another gives "Person" twice.
        labels.push_back(*node->node_type);
      }
    }
  }
  return labels;
}

std::string clause_plan_label(const Clause& clause) {
  using C = Clause;
  // One generic lambda serves all kinds. `if constexpr` discards the branches that do not match,
  // which is why a branch may use fields that only its own kind has, such as `c.limit`. `decay_t`
  // strips the const reference from the type, without which no `is_same_v` test would hold.
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, C::Match>) {
          return match_label("Match", c.clause);
        } else if constexpr (std::is_same_v<T, C::OptionalMatch>) {
          return match_label("OptionalMatch", c.clause);
        } else if constexpr (std::is_same_v<T, C::Where>) {
          return "Where";
        } else if constexpr (std::is_same_v<T, C::Filter>) {
          return "Filter";
        } else if constexpr (std::is_same_v<T, C::Return>) {
          return "Return";
        } else if constexpr (std::is_same_v<T, C::Finish>) {
          return "Finish";
        } else if constexpr (std::is_same_v<T, C::With>) {
          return "With";
        } else if constexpr (std::is_same_v<T, C::OrderBy>) {
          return "OrderBy";
        } else if constexpr (std::is_same_v<T, C::Skip>) {
          return "Skip";
        } else if constexpr (std::is_same_v<T, C::Limit>) {
          return "Limit";
        } else if constexpr (std::is_same_v<T, C::Unwind>) {
          return "Unwind";
        } else if constexpr (std::is_same_v<T, C::LoadCsv>) {
          return c.clause.with_headers ? "LoadCsv (with headers)" : "LoadCsv";
        } else if constexpr (std::is_same_v<T, C::Union>) {
          return "Union";
        } else if constexpr (std::is_same_v<T, C::Create>) {
          return "Create";
        } else if constexpr (std::is_same_v<T, C::Set>) {
          return "Set";
        } else if constexpr (std::is_same_v<T, C::Delete>) {
          return "Delete";
        } else if constexpr (std::is_same_v<T, C::Remove>) {
          return "Remove";
        } else if constexpr (std::is_same_v<T, C::Merge>) {
          return "Merge";
        } else if constexpr (std::is_same_v<T, C::Foreach>) {
          return "Foreach";
        } else if constexpr (std::is_same_v<T, C::Call>) {
          return "Call";
        } else if constexpr (std::is_same_v<T, C::Schema>) {
          return schema_label(c.command);
        } else if constexpr (std::is_same_v<T, C::CallSubquery>) {
          return "CallSubquery";
        } else if constexpr (std::is_same_v<T, C::FusedOptionalMatchAggregate>) {
          return "FusedOptionalMatchAggregate";
        } else if constexpr (std::is_same_v<T, C::FusedVectorScoreTopK>) {
          return "FusedVectorScoreTopK";
        } else if constexpr (std::is_same_v<T, C::FusedTextBm25TopK>) {
          return "FusedTextBm25TopK";
        } else if constexpr (std::is_same_v<T, C::FusedMatchReturnAggregate>) {
          return "FusedMatchReturnAggregate";
        } else if constexpr (std::is_same_v<T, C::FusedMatchWithAggregate>) {
          return "FusedMatchWithAggregate";
        } else if constexpr (std::is_same_v<T, C::FusedOrderByTopK>) {
          return "FusedOrderByTopK";
        } else if constexpr (std::is_same_v<T, C::FusedCountAll>) {
          return "FusedCountAll";
        } else if constexpr (std::is_same_v<T, C::FusedCountAllEdges>) {
          return "FusedCountAllEdges";
        } else if constexpr (std::is_same_v<T, C::FusedCountByType>) {
          return "FusedCountByType";
        } else if constexpr (std::is_same_v<T, C::FusedCountEdgesByType>) {
          return "FusedCountEdgesByType";
        } else if constexpr (std::is_same_v<T, C::FusedCountTypedNode>) {
          return fmt::format("FusedCountTypedNode :{}", c.node_type);
        } else if constexpr (std::is_same_v<T, C::FusedCountLabelUnion>) {
          return fmt::format("FusedCountLabelUnion :{}", fmt::join(c.labels, "|"));
        } else if constexpr (std::is_same_v<T, C::FusedCountTypedEdge>) {
          return c.undirected ? fmt::format("FusedCountTypedEdge :{} undirected", c.edge_type)
                              : fmt::format("FusedCountTypedEdge :{}", c.edge_type);
        } else if constexpr (std::is_same_v<T, C::FusedCountAnchoredEdges>) {
          // Incoming prints the left arrow and any other direction the right one. Anchor 7,
          // Outgoing, with the one type KNOWS gives "FusedCountAnchoredEdges (anchor#7 → :KNOWS)";
          // without a type list the last part is ":*".
          const char* arrow =
              c.anchor_direction == PatternDirection::Incoming ? "\u2190" : "\u2192";
          const std::string types =
              c.edge_types ? fmt::format("{}", fmt::join(*c.edge_types, "|")) : std::string("*");
          return fmt::format("FusedCountAnchoredEdges (anchor#{} {} :{})", c.anchor_idx, arrow,
                             types);
        } else if constexpr (std::is_same_v<T, C::FusedNodeScanAggregate>) {
          // The two suffixes are independent and keep this order, so a clause with both a
          // predicate and an input order reads "FusedNodeScanAggregate +filter +ordered".
          return fmt::format("FusedNodeScanAggregate{}{}", c.where_predicate ? " +filter" : "",
                             c.input_order.empty() ? "" : " +ordered");
        } else if constexpr (std::is_same_v<T, C::FusedNodeScanTopK>) {
          return fmt::format("FusedNodeScanTopK (k={}){}", c.limit,
                             c.where_predicate ? " +filter" : "");
        } else if constexpr (std::is_same_v<T, C::SpatialJoin>) {
          // The container type stands on the left of the superset sign and the probe type on the
          // right; swapping the arguments would reverse the meaning of the text.
          return fmt::format("SpatialJoin :{} \u2287 :{}", c.container_type, c.probe_type);
        } else {
          // The condition depends on T, so it is checked only when this branch is instantiated for
          // a real kind. A new clause kind without a branch above therefore stops the build
          // instead of printing a wrong label.
          static_assert(std::is_same_v<T, void>, "every clause kind has a label");
        }
      },
      clause.kind);
}

}  // namespace tarnel::engine::cypher
