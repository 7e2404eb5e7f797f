// Debug renderings of patterns, property conditions and edge filters.

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/ast/render_parts.h"

namespace tarnel::engine::cypher {
namespace {

using render_detail::put;
using render_detail::Record;
using render_detail::wrap;

// Renders one predicate node. Its sole caller is the EdgeFilterPredicate overload of debug_append,
// which runs it inside maybe_grow because And, Or and Not let predicates nest; calling it directly
// would skip that stack check.
void edge_filter_impl(std::string& out, const EdgeFilterPredicate& p) {
  using F = EdgeFilterPredicate;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The tests have to be `if constexpr`: the visitor is instantiated for each alternative,
        // and members such as x.types or x.operand exist on only some of them. Alternatives
        // without data print their bare name.
        if constexpr (std::is_same_v<T, F::True>) {
          out += "True";
        } else if constexpr (std::is_same_v<T, F::False>) {
          out += "False";
        } else if constexpr (std::is_same_v<T, F::TypeIn>) {
          wrap(out, "TypeIn", x.types);
        } else if constexpr (std::is_same_v<T, F::Property>) {
          Record(out, "Property")
              .field("prop", x.prop)
              .field("op", x.op)
              .field("value", x.value)
              .end();
        } else if constexpr (std::is_same_v<T, F::StartNodeIsPeer>) {
          out += "StartNodeIsPeer";
        } else if constexpr (std::is_same_v<T, F::EndNodeIsPeer>) {
          out += "EndNodeIsPeer";
        } else if constexpr (std::is_same_v<T, F::StartNodeIs>) {
          wrap(out, "StartNodeIs", x.node);
        } else if constexpr (std::is_same_v<T, F::EndNodeIs>) {
          wrap(out, "EndNodeIs", x.node);
        } else if constexpr (std::is_same_v<T, F::And>) {
          wrap(out, "And", x.operands);
        } else if constexpr (std::is_same_v<T, F::Or>) {
          wrap(out, "Or", x.operands);
        } else if constexpr (std::is_same_v<T, F::Not>) {
          wrap(out, "Not", x.operand);
        } else {
          // The condition depends on T, so it is checked only when an alternative reaches this
          // branch. As sizeof is never 0, an alternative added to the variant without a branch
          // above stops the build.
          static_assert(sizeof(T) == 0, "unhandled edge filter variant");
        }
      },
      p.kind);
}

}  // namespace

// The enumerator's value is the index into the names, so the table must follow the enum's order
// and the value must lie in 0 to 2; 1 gives "Incoming". Reordering the enum alone would silently
// mislabel directions.
void debug_append(std::string& out, PatternDirection direction) {
  static constexpr std::string_view kNames[] = {"Outgoing", "Incoming", "Both"};
  out += kNames[static_cast<std::size_t>(direction)];
}

// Indexed by value like the directions, with nine names for 0 to 8. Contains sits at 7, ahead of
// EndsWith at 8; the table has to match the enum, not the order that reads best.
void debug_append(std::string& out, EdgeFilterOp op) {
  static constexpr std::string_view kNames[] = {"Eq", "Ne",         "Gt",       "Ge",      "Lt",
                                                "Le", "StartsWith", "Contains", "EndsWith"};
  out += kNames[static_cast<std::size_t>(op)];
}

// Whatever is not Source prints as Target, so a further anchor would need its own case here.
void debug_append(std::string& out, EdgeFilterAnchor anchor) {
  out += anchor == EdgeFilterAnchor::Source ? "Source" : "Target";
}

void debug_append(std::string& out, const ParamLabel& label) {
  Record(out, "ParamLabel").field("slot", label.slot).field("param", label.param).end();
}

// Each condition is printed under its alternative's name, because the payload alone can be
// ambiguous: EqualsParam and EqualsVar both carry just a name.
void debug_append(std::string& out, const PropertyCondition& condition) {
  using C = PropertyCondition;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, C::Equals>) {
          wrap(out, "Equals", x.value);
        } else if constexpr (std::is_same_v<T, C::EqualsParam>) {
          wrap(out, "EqualsParam", x.name);
        } else if constexpr (std::is_same_v<T, C::EqualsVar>) {
          wrap(out, "EqualsVar", x.name);
        } else if constexpr (std::is_same_v<T, C::EqualsNodeProp>) {
          Record(out, "EqualsNodeProp").field("var", x.var).field("prop", x.prop).end();
        } else if constexpr (std::is_same_v<T, C::In>) {
          wrap(out, "In", x.set);
        } else if constexpr (std::is_same_v<T, C::GreaterThan>) {
          wrap(out, "GreaterThan", x.value);
        } else if constexpr (std::is_same_v<T, C::GreaterOrEqual>) {
          wrap(out, "GreaterOrEqual", x.value);
        } else if constexpr (std::is_same_v<T, C::LessThan>) {
          wrap(out, "LessThan", x.value);
        } else if constexpr (std::is_same_v<T, C::LessOrEqual>) {
          wrap(out, "LessOrEqual", x.value);
        } else if constexpr (std::is_same_v<T, C::Range>) {
          // Each bound is printed with its own inclusive flag, so a half-open range stays distinct
          // from a closed one: for 1 <= x < 5 the flags read true for lower and false for upper.
          Record(out, "Range")
              .field("lower", x.lower)
              .field("lower_inclusive", x.lower_inclusive)
              .field("upper", x.upper)
              .field("upper_inclusive", x.upper_inclusive)
              .end();
        } else if constexpr (std::is_same_v<T, C::StartsWith>) {
          wrap(out, "StartsWith", x.text);
        } else if constexpr (std::is_same_v<T, C::Contains>) {
          wrap(out, "Contains", x.text);
        } else if constexpr (std::is_same_v<T, C::EndsWith>) {
          wrap(out, "EndsWith", x.text);
        } else {
          static_assert(sizeof(T) == 0, "unhandled property condition variant");
        }
      },
      condition.kind);
}

// Gives `{name: condition, name: condition}`. The separator goes before each entry but the first,
// so there is no trailing comma and an empty map gives `{}`.
void debug_append(std::string& out, const PropertyConditions& conditions) {
  // std::map keeps the names in byte order.
  out += '{';
  bool first = true;
  for (const auto& [name, condition] : conditions) {
    if (!first) out += ", ";
    first = false;
    put(out, name);
    out += ": ";
    debug_append(out, condition);
  }
  out += '}';
}

void debug_append(std::string& out, const EdgeFilterPredicate& predicate) {
  maybe_grow([&] { edge_filter_impl(out, predicate); });
}

void debug_append(std::string& out, const RelEdgeFilter& filter) {
  Record(out, "RelEdgeFilter")
      .field("predicate", filter.predicate)
      .field("anchor", filter.anchor)
      .end();
}

// Field labels are plain strings, separate from the member names, and nothing here checks that the
// list is complete: a member added to NodePattern stays out of the rendering until it gets a field
// call.
void debug_append(std::string& out, const NodePattern& node) {
  Record(out, "NodePattern")
      .field("variable", node.variable)
      .field("node_type", node.node_type)
      .field("extra_labels", node.extra_labels)
      .field("alt_labels", node.alt_labels)
      .field("properties", node.properties)
      .field("label_params", node.label_params)
      .end();
}

void debug_append(std::string& out, const EdgePattern& edge) {
  Record(out, "EdgePattern")
      .field("variable", edge.variable)
      .field("connection_type", edge.connection_type)
      .field("connection_types", edge.connection_types)
      .field("direction", edge.direction)
      .field("properties", edge.properties)
      .field("var_length", edge.var_length)
      .field("needs_path_info", edge.needs_path_info)
      .field("skip_target_type_check", edge.skip_target_type_check)
      .field("edge_filter", edge.edge_filter)
      .field("type_params", edge.type_params)
      .end();
}

void debug_append(std::string& out, const PatternElement& element) {
  if (const NodePattern* node = element.node()) {
    wrap(out, "Node", *node);
  } else {
    // The dereference relies on an element being either a node or an edge: once node() has
    // returned null, edge() must not.
    wrap(out, "Edge", *element.edge());
  }
}

void debug_append(std::string& out, const Pattern& pattern) {
  Record(out, "Pattern").field("elements", pattern.elements).end();
}

void debug_append(std::string& out, const PathAssignment& assignment) {
  Record(out, "PathAssignment")
      .field("variable", assignment.variable)
      .field("pattern_index", assignment.pattern_index)
      .field("is_shortest_path", assignment.is_shortest_path)
      .field("all_shortest", assignment.all_shortest)
      .end();
}

}  // namespace tarnel::engine::cypher
