#pragma once
// Syntax-tree types of graph patterns: the (a:Person)-[:KNOWS*1..3]->(b) shapes that MATCH,
// OPTIONAL MATCH, EXISTS and pattern predicates carry.
//
// A `Pattern` is a chain that starts and ends with a node and alternates node, edge, node; every
// edge connects the node before it (its source side) with the node after it (its target side). The
// parser fills the written parts; optimiser passes set the planning fields (`needs_path_info`,
// `skip_target_type_check`, `edge_filter`) and add the richer property conditions.
//
// All types are plain values that own everything they hold; copies are deep. Property-condition
// maps are ordered by name so that renderings are deterministic.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/box.h"
#include "engine/graph/cypher/ast/membership_set.h"

namespace tarnel::engine::cypher {

enum class PatternDirection : std::uint8_t { Outgoing = 0, Incoming = 1, Both = 2 };

// A label or relationship type written as a parameter: which slot it fills and the parameter name
// without "$".
struct ParamLabel {
  std::uint64_t slot = 0;
  std::string param;
};

// The value type of pattern property maps.
struct PropertyCondition {
  struct Equals {
    Value value;
  };
  struct EqualsParam {
    std::string name;
  };
  struct EqualsVar {
    std::string name;
  };
  struct EqualsNodeProp {
    std::string var;
    std::string prop;
  };
  struct In {
    MembershipSet set;
  };
  struct GreaterThan {
    Value value;
  };
  struct GreaterOrEqual {
    Value value;
  };
  struct LessThan {
    Value value;
  };
  struct LessOrEqual {
    Value value;
  };
  struct Range {
    Value lower;
    bool lower_inclusive = false;
    Value upper;
    bool upper_inclusive = false;
  };
  struct StartsWith {
    std::string text;
  };
  struct Contains {
    std::string text;
  };
  struct EndsWith {
    std::string text;
  };

  using Kind =
      std::variant<Equals, EqualsParam, EqualsVar, EqualsNodeProp, In, GreaterThan, GreaterOrEqual,
                   LessThan, LessOrEqual, Range, StartsWith, Contains, EndsWith>;
  Kind kind;

  PropertyCondition() = default;
  template <AlternativeOf<Kind> V>
  PropertyCondition(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

// Property conditions by property name.
using PropertyConditions = std::map<std::string, PropertyCondition>;

enum class EdgeFilterOp : std::uint8_t { Eq, Ne, Gt, Ge, Lt, Le, StartsWith, Contains, EndsWith };

// A predicate on the relationships of one edge, pushed down from WHERE.
struct EdgeFilterPredicate {
  struct True {};
  struct False {};
  struct TypeIn {
    std::vector<InternedKey> types;
  };
  struct Property {
    std::string prop;
    EdgeFilterOp op = EdgeFilterOp::Eq;
    Value value;
  };
  struct StartNodeIsPeer {};
  struct EndNodeIsPeer {};
  struct StartNodeIs {
    std::uint32_t node = 0;
  };
  struct EndNodeIs {
    std::uint32_t node = 0;
  };
  struct And {
    std::vector<EdgeFilterPredicate> operands;
  };
  struct Or {
    std::vector<EdgeFilterPredicate> operands;
  };
  struct Not {
    Box<EdgeFilterPredicate> operand;
  };

  using Kind = std::variant<True, False, TypeIn, Property, StartNodeIsPeer, EndNodeIsPeer,
                            StartNodeIs, EndNodeIs, And, Or, Not>;
  Kind kind;

  EdgeFilterPredicate() = default;
  template <AlternativeOf<Kind> V>
  EdgeFilterPredicate(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

// The end of the edge the expansion starts from; the other end is the peer.
enum class EdgeFilterAnchor : std::uint8_t { Source, Target };

struct RelEdgeFilter {
  EdgeFilterPredicate predicate;
  EdgeFilterAnchor anchor = EdgeFilterAnchor::Source;
};

struct NodePattern {
  std::optional<std::string> variable;
  std::optional<std::string> node_type;  // the first label; "$name" for a parameter label
  std::vector<std::string> extra_labels;
  std::optional<std::vector<std::string>> alt_labels;  // :A|B|C, every alternative
  std::optional<PropertyConditions> properties;        // present, maybe empty, with a {} block
  std::vector<ParamLabel> label_params;
};

struct EdgePattern {
  std::optional<std::string> variable;
  std::optional<std::string> connection_type;                // the first type
  std::optional<std::vector<std::string>> connection_types;  // :A|B, repeats kept
  PatternDirection direction = PatternDirection::Outgoing;
  std::optional<PropertyConditions> properties;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length;  // (min hops, max hops)
  bool needs_path_info = true;
  bool skip_target_type_check = false;
  std::optional<RelEdgeFilter> edge_filter;
  std::vector<ParamLabel> type_params;
};

// `Node` or `Edge`, in that order.
struct PatternElement {
  using Kind = std::variant<NodePattern, EdgePattern>;
  Kind kind;

  PatternElement() = default;
  PatternElement(NodePattern node) : kind(std::move(node)) {}  // NOLINT: implicit by design
  PatternElement(EdgePattern edge) : kind(std::move(edge)) {}  // NOLINT: implicit by design

  [[nodiscard]] const NodePattern* node() const { return std::get_if<NodePattern>(&kind); }
  [[nodiscard]] NodePattern* node() { return std::get_if<NodePattern>(&kind); }
  [[nodiscard]] const EdgePattern* edge() const { return std::get_if<EdgePattern>(&kind); }
  [[nodiscard]] EdgePattern* edge() { return std::get_if<EdgePattern>(&kind); }
};

struct Pattern {
  std::vector<PatternElement> elements;
};

struct PathAssignment {
  std::string variable;
  std::uint64_t pattern_index = 0;  // into the clause's pattern list
  bool is_shortest_path = false;
  bool all_shortest = false;
};

[[nodiscard]] inline NodePattern clone_node_pattern(const NodePattern& p) { return p; }
[[nodiscard]] inline EdgePattern clone_edge_pattern(const EdgePattern& p) { return p; }
[[nodiscard]] inline PatternElement clone_pattern_element(const PatternElement& e) { return e; }
[[nodiscard]] inline Pattern clone_pattern(const Pattern& p) { return p; }

}  // namespace tarnel::engine::cypher
