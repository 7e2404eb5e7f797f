// Debug renderings of values, membership sets, expressions and predicates.

#include <algorithm>
#include <bit>
#include <string_view>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/ast/render_parts.h"

namespace tarnel::engine::cypher {
namespace {

using render_detail::put;
using render_detail::Record;
using render_detail::wrap;

// Dates print as year-month-day, timestamps with a T, the time of day and any fraction.
constexpr std::string_view kDateForm = "%Y-%m-%d";

// Floating values go through here rather than put, whose number overload accepts integral types
// only. Value, latitude and longitude all share this one text form.
void put_float(std::string& out, double x) { out += float_debug_text(x); }

// Writes the entries in the order map.entries() yields them, without sorting, as PropMap([(name,
// value), (name, value)]). An empty map gives PropMap([]).
void put_prop_map(std::string& out, const PropMap& map) {
  out += "PropMap([";
  bool first = true;
  for (const PropEntry& entry : map.entries()) {
    if (!first) out += ", ";
    first = false;
    out += '(';
    put(out, entry.name);
    out += ", ";
    // The value goes back through debug_append, not straight to value_impl, so a map nested inside
    // a map passes maybe_grow again at each level.
    debug_append(out, entry.value);
    out += ')';
  }
  out += "])";
}

void put_node_value(std::string& out, const NodeValue& node) {
  Record r(out, "NodeValue");
  r.field("id", node.id).field("labels", node.labels);
  // This text bypasses r.field, so it brings its own separator. That is right only because id and
  // labels have already been written. With no field before it, the record would open with a stray
  // comma.
  out += ", properties: ";
  put_prop_map(out, node.properties);
  r.end();
}

// Same shape as put_node_value: the plain fields go through the Record, then the property map is
// appended to the same string before r.end() writes the closing brace. Moving r.end() up would put
// the properties outside the braces.
void put_rel_value(std::string& out, const RelValue& rel) {
  Record r(out, "RelValue");
  r.field("id", rel.id)
      .field("start_id", rel.start_id)
      .field("end_id", rel.end_id)
      .field("rel_type", rel.rel_type);
  out += ", properties: ";
  put_prop_map(out, rel.properties);
  r.end();
}

// Nodes and relationships print as two separate lists, each in stored order, and are not
// interleaved along the path. The lists are written independently, so nothing here requires their
// lengths to match, and an empty one prints as [].
void put_path_value(std::string& out, const PathValue& p) {
  out += "PathValue { nodes: [";
  for (std::size_t i = 0; i < p.nodes.size(); ++i) {
    if (i > 0) out += ", ";
    put_node_value(out, p.nodes[i]);
  }
  out += "], rels: [";
  for (std::size_t i = 0; i < p.rels.size(); ++i) {
    if (i > 0) out += ", ";
    put_rel_value(out, p.rels[i]);
  }
  out += "] }";
}

void put_point(std::string& out, const Point& point) {
  out += "Point { lat: ";
  put_float(out, point.lat);
  out += ", lon: ";
  put_float(out, point.lon);
  out += " }";
}

// Picks the rendering from v.kind() and calls only the accessor that belongs to that kind. Most
// kinds print as the kind's name around a payload. Containers reach their contents through put or
// the helpers above, which lead back to debug_append for nested values.
void value_impl(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return wrap(out, "UniqueId", v.as_unique_id());
    case ValueKind::Int64:
      return wrap(out, "Int64", v.as_int64());
    case ValueKind::Float64:
      out += "Float64(";
      put_float(out, v.as_float64());
      out += ')';
      return;
    case ValueKind::String:
      // The accessor's result is turned into a std::string so that put selects its text overload,
      // which quotes the content. Quoting keeps the string "Null" distinct from the bare Null
      // printed for a null value.
      return wrap(out, "String", std::string(v.as_string()));
    case ValueKind::Boolean:
      return wrap(out, "Boolean", v.as_boolean());
    case ValueKind::DateTime:
      // The date is appended unquoted and kDateForm has no time fields, so 5 March 2024 prints as
      // DateTime(2024-03-05).
      out += "DateTime(";
      out += format_date(v.as_date_time(), kDateForm);
      out += ')';
      return;
    case ValueKind::Point:
      // put_point writes the name itself, so the result is Point { lat: ..., lon: ... } with no
      // outer parentheses. Node, Relationship and Path differ: they wrap a named record, as in
      // Node(NodeValue { ... }).
      return put_point(out, v.as_point());
    case ValueKind::Null:
      out += "Null";
      return;
    case ValueKind::NodeRef:
      return wrap(out, "NodeRef", v.as_node_ref());
    case ValueKind::Duration: {
      const Duration& d = v.as_duration();
      // The temporary Record lives until the end of the full expression, and field returns a
      // reference to it, so the whole chain works on one object. The same pattern is used for the
      // records below.
      Record(out, "Duration")
          .field("months", d.months)
          .field("days", d.days)
          .field("seconds", d.seconds)
          .end();
      return;
    }
    case ValueKind::Node:
      out += "Node(";
      put_node_value(out, v.as_node());
      out += ')';
      return;
    case ValueKind::Relationship:
      out += "Relationship(";
      put_rel_value(out, v.as_relationship());
      out += ')';
      return;
    case ValueKind::Path:
      out += "Path(";
      put_path_value(out, v.as_path());
      out += ')';
      return;
    case ValueKind::List:
      return wrap(out, "List", v.as_list());
    case ValueKind::Map:
      out += "Map(";
      put_prop_map(out, v.as_map());
      out += ')';
      return;
    case ValueKind::Timestamp:
      out += "Timestamp(";
      out += format_timestamp(v.as_timestamp(), kTimestampFormatWithFraction);
      out += ')';
      return;
  }
  // Every case above returns, so this is reached only for a kind that has no case. Because there
  // is no default label, compilers that check enum switches can still warn when a new kind is not
  // handled.
  out += "Unknown";
}

// Operands print by position, without field names: a left side that prints as A and a right side
// that prints as B give Add(A, B). The boxes are dereferenced without a check and add no text of
// their own, so both must hold an expression.
void binary(std::string& out, std::string_view name, const Box<Expression>& left,
            const Box<Expression>& right) {
  wrap(out, name, left, right);
}

void expression_impl(std::string& out, const Expression& e) {
  using E = Expression;
  // The branch is chosen at compile time for each alternative of the variant, so a branch may name
  // members that exist only in its own type. Names and field labels are spelled out by hand, so
  // renaming a member does not change the printed text.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          Record(out, "PropertyAccess")
              .field("variable", x.variable)
              .field("property", x.property)
              .end();
        } else if constexpr (std::is_same_v<T, E::Variable>) {
          wrap(out, "Variable", x.name);
        } else if constexpr (std::is_same_v<T, E::Literal>) {
          wrap(out, "Literal", x.value);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          Record(out, "FunctionCall")
              .field("name", x.name)
              .field("args", x.args)
              .field("distinct", x.distinct)
              .end();
        } else if constexpr (std::is_same_v<T, E::Add>) {
          binary(out, "Add", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Subtract>) {
          binary(out, "Subtract", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Multiply>) {
          binary(out, "Multiply", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Divide>) {
          binary(out, "Divide", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Modulo>) {
          binary(out, "Modulo", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Concat>) {
          binary(out, "Concat", x.left, x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          wrap(out, "Negate", x.operand);
        } else if constexpr (std::is_same_v<T, E::Star>) {
          // This alternative has no payload to show, so the bare name is printed without
          // parentheses.
          out += "Star";
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          wrap(out, "ListLiteral", x.items);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          Record(out, "Case")
              .field("operand", x.operand)
              .field("when_clauses", x.when_clauses)
              .field("else_expr", x.else_expr)
              .end();
        } else if constexpr (std::is_same_v<T, E::Parameter>) {
          wrap(out, "Parameter", x.name);
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          Record(out, "ListComprehension")
              .field("variable", x.variable)
              .field("list_expr", x.list_expr)
              .field("filter", x.filter)
              .field("map_expr", x.map_expr)
              .end();
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          Record(out, "IndexAccess").field("expr", x.expr).field("index", x.index).end();
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          Record(out, "ListSlice")
              .field("expr", x.expr)
              .field("start", x.start)
              .field("end", x.end)
              .end();
        } else if constexpr (std::is_same_v<T, E::MapProjection>) {
          Record(out, "MapProjection").field("variable", x.variable).field("items", x.items).end();
        } else if constexpr (std::is_same_v<T, E::IsNull>) {
          wrap(out, "IsNull", x.operand);
        } else if constexpr (std::is_same_v<T, E::IsNotNull>) {
          wrap(out, "IsNotNull", x.operand);
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          wrap(out, "MapLiteral", x.entries);
        } else if constexpr (std::is_same_v<T, E::QuantifiedList>) {
          Record(out, "QuantifiedList")
              .field("quantifier", x.quantifier)
              .field("variable", x.variable)
              .field("list_expr", x.list_expr)
              .field("filter", x.filter)
              .end();
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          Record(out, "Reduce")
              .field("accumulator", x.accumulator)
              .field("init", x.init)
              .field("variable", x.variable)
              .field("list_expr", x.list_expr)
              .field("body", x.body)
              .end();
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          // Expressions and predicates can contain each other. The nested predicate is rendered
          // through put, which ends in the debug_append overload for predicates, and the operands
          // of that predicate come back to expressions the same way.
          wrap(out, "PredicateExpr", x.predicate);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          Record(out, "ExprPropertyAccess")
              .field("expr", x.expr)
              .field("property", x.property)
              .end();
        } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
          Record(out, "WindowFunction")
              .field("name", x.name)
              .field("partition_by", x.partition_by)
              .field("order_by", x.order_by)
              .end();
        } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
          Record(out, "CountSubquery")
              .field("patterns", x.patterns)
              .field("pattern_groups", x.pattern_groups)
              .field("where_clause", x.where_clause)
              .end();
        } else {
          // The condition depends on T, so it is evaluated only if this branch is instantiated.
          // Adding an alternative to the expression variant without a branch above therefore stops
          // the build instead of printing nothing.
          static_assert(sizeof(T) == 0, "unhandled expression variant");
        }
      },
      e.kind);
}

// Works like expression_impl, but over the predicate variant. IsNull and IsNotNull exist in both
// and print the same name, so only the surrounding text, such as PredicateExpr(...), tells which
// family a rendering came from.
void predicate_impl(std::string& out, const Predicate& p) {
  using P = Predicate;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, P::Comparison>) {
          // The printed label is operator while the member is op, since operator is a C++ keyword
          // and cannot name a member. The op itself prints as a word such as LessThan, not as a
          // symbol.
          Record(out, "Comparison")
              .field("left", x.left)
              .field("operator", x.op)
              .field("right", x.right)
              .end();
        } else if constexpr (std::is_same_v<T, P::And>) {
          // Prints one level for each node of the tree and does not flatten chains: an And whose
          // left side is another And gives And(And(A, B), C), so the grouping of the conditions
          // stays visible.
          wrap(out, "And", x.left, x.right);
        } else if constexpr (std::is_same_v<T, P::Or>) {
          wrap(out, "Or", x.left, x.right);
        } else if constexpr (std::is_same_v<T, P::Xor>) {
          wrap(out, "Xor", x.left, x.right);
        } else if constexpr (std::is_same_v<T, P::Not>) {
          wrap(out, "Not", x.operand);
        } else if constexpr (std::is_same_v<T, P::IsNull>) {
          wrap(out, "IsNull", x.operand);
        } else if constexpr (std::is_same_v<T, P::IsNotNull>) {
          wrap(out, "IsNotNull", x.operand);
        } else if constexpr (std::is_same_v<T, P::In>) {
          Record(out, "In").field("expr", x.expr).field("list", x.list).end();
        } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
          Record(out, "InLiteralSet").field("expr", x.expr).field("values", x.values).end();
        } else if constexpr (std::is_same_v<T, P::StartsWith>) {
          Record(out, "StartsWith").field("expr", x.expr).field("pattern", x.pattern).end();
        } else if constexpr (std::is_same_v<T, P::EndsWith>) {
          Record(out, "EndsWith").field("expr", x.expr).field("pattern", x.pattern).end();
        } else if constexpr (std::is_same_v<T, P::Contains>) {
          Record(out, "Contains").field("expr", x.expr).field("pattern", x.pattern).end();
        } else if constexpr (std::is_same_v<T, P::Exists>) {
          Record(out, "Exists")
              .field("patterns", x.patterns)
              .field("pattern_groups", x.pattern_groups)
              .field("where_clause", x.where_clause)
              .end();
        } else if constexpr (std::is_same_v<T, P::InExpression>) {
          Record(out, "InExpression").field("expr", x.expr).field("list_expr", x.list_expr).end();
        } else if constexpr (std::is_same_v<T, P::LabelCheck>) {
          Record(out, "LabelCheck")
              .field("variable", x.variable)
              .field("label", x.label)
              .field("label_param", x.label_param)
              .end();
        } else {
          static_assert(sizeof(T) == 0, "unhandled predicate variant");
        }
      },
      p.kind);
}

}  // namespace

// Rendering recurses as deep as the data is nested, so the entry points for nested types run their
// work inside maybe_grow. Recursive calls should come through these overloads rather than the
// _impl functions, or deep nesting would skip that step. The lambda captures by reference and so
// must run before maybe_grow returns.
void debug_append(std::string& out, const Value& value) {
  maybe_grow([&] { value_impl(out, value); });
}

void debug_append(std::string& out, const PropMap& map) {
  maybe_grow([&] { put_prop_map(out, map); });
}

void debug_append(std::string& out, const NodeValue& node) {
  maybe_grow([&] { put_node_value(out, node); });
}

void debug_append(std::string& out, const RelValue& rel) {
  maybe_grow([&] { put_rel_value(out, rel); });
}

void debug_append(std::string& out, const PathValue& path) {
  maybe_grow([&] { put_path_value(out, path); });
}

void debug_append(std::string& out, InternedKey key) { wrap(out, "InternedKey", key.value()); }

// A key stores its payload in key.bits whatever its kind, so each case has to turn the bits back
// into that kind. The printed names are Int, Float and Bool, which keeps keys distinguishable from
// the Int64, Float64 and Boolean of a Value.
void debug_append(std::string& out, const ScalarKey& key) {
  switch (key.kind) {
    case ScalarKeyKind::Int64:
      // The cast to a signed type restores negative numbers: bits with all 64 positions set print
      // as Int(-1).
      return wrap(out, "Int", static_cast<std::int64_t>(key.bits));
    case ScalarKeyKind::Float64:
      // The bits are printed as the integer they are stored as, not converted back to a decimal
      // fraction.
      return wrap(out, "Float", key.bits);
    case ScalarKeyKind::Boolean:
      return wrap(out, "Bool", key.bits != 0);
    case ScalarKeyKind::Timestamp: {
      // The builder packs the date's day count above the second of the day.
      const Timestamp ts{
          Date{static_cast<std::int32_t>(static_cast<std::uint32_t>(key.bits >> 32))},
          static_cast<std::uint32_t>(key.bits), 0};
      out += "Timestamp(";
      out += format_timestamp(ts, kTimestampFormatSeconds);
      out += ')';
      return;
    }
  }
}

void debug_append(std::string& out, const MembershipIndex& index) {
  // Hash sets print in sorted order so that equal sets render alike.
  std::vector<ScalarKey> scalars(index.scalars.begin(), index.scalars.end());
  // Sorting works on copies, since the index is const and a hash set cannot be reordered. Scalars
  // use the ordering of ScalarKey, while strings compare byte by byte, so "B" comes before "a".
  std::sort(scalars.begin(), scalars.end());
  std::vector<std::string> strings(index.strings.begin(), index.strings.end());
  std::sort(strings.begin(), strings.end());
  out += "MembershipIndex { scalars: {";
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    if (i > 0) out += ", ";
    debug_append(out, scalars[i]);
  }
  out += "}, strings: {";
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out += ", ";
    put(out, strings[i]);
  }
  out += "}, residual: ";
  // The residual part is printed as it stands, without sorting. With both sets empty the text
  // before it reads MembershipIndex { scalars: {}, strings: {}, residual: and the value follows.
  put(out, index.residual);
  out += " }";
}

void debug_append(std::string& out, const MembershipSet& set) {
  Record(out, "MembershipSet")
      .field("values", set.values)
      .field("has_null", set.has_null)
      .field("index", set.index)
      .end();
}

void debug_append(std::string& out, ComparisonOp op) {
  // The enum value is used directly as the index, so the names must stay in the order in which
  // ComparisonOp declares its values: value 2 prints LessThan. A new operator needs its name added
  // at the matching position, because the lookup has no range check.
  static constexpr std::string_view kNames[] = {"Equals",     "NotEquals",   "LessThan",
                                                "LessThanEq", "GreaterThan", "GreaterThanEq",
                                                "RegexMatch"};
  out += kNames[static_cast<std::size_t>(op)];
}

void debug_append(std::string& out, ListQuantifier quantifier) {
  // Indexed by the enum value in the same way, so this order must follow the declaration of
  // ListQuantifier.
  static constexpr std::string_view kNames[] = {"Any", "All", "None", "Single"};
  out += kNames[static_cast<std::size_t>(quantifier)];
}

void debug_append(std::string& out, NullsOrder nulls) {
  out += nulls == NullsOrder::First ? "First" : "Last";
}

void debug_append(std::string& out, const Expression& expression) {
  maybe_grow([&] { expression_impl(out, expression); });
}

void debug_append(std::string& out, const Predicate& predicate) {
  maybe_grow([&] { predicate_impl(out, predicate); });
}

void debug_append(std::string& out, const CaseCondition& condition) {
  // A null result from predicate() means that the condition holds an expression, which is then
  // dereferenced without a further test. The label written around the payload shows which of the
  // two it was.
  if (const Predicate* p = condition.predicate()) {
    wrap(out, "Predicate", *p);
  } else {
    wrap(out, "Expression", *condition.expression());
  }
}

// Prints as a bare pair, (condition, result), with no type name. The condition carries its own
// Predicate(...) or Expression(...) label.
void debug_append(std::string& out, const CaseWhen& when) {
  out += '(';
  debug_append(out, when.condition);
  out += ", ";
  debug_append(out, when.result);
  out += ')';
}

void debug_append(std::string& out, const MapProjectionItem& item) {
  using M = MapProjectionItem;
  if (const auto* p = std::get_if<M::Property>(&item.kind)) {
    wrap(out, "Property", p->name);
  } else if (std::holds_alternative<M::AllProperties>(item.kind)) {
    out += "AllProperties";
  } else {
    // Whatever is neither Property nor AllProperties is taken to be an Alias. If the variant gains
    // another alternative, this still compiles but std::get throws std::bad_variant_access at run
    // time, so a new alternative needs its own branch here.
    const auto& a = std::get<M::Alias>(item.kind);
    Record(out, "Alias").field("key", a.key).field("expr", a.expr).end();
  }
}

void debug_append(std::string& out, const OrderItem& item) {
  Record(out, "OrderItem")
      .field("expression", item.expression)
      .field("ascending", item.ascending)
      .field("nulls", item.nulls)
      .end();
}

}  // namespace tarnel::engine::cypher
