/*
 * Evaluates the expressions that walk or cut lists: comprehensions, quantifiers, reduce, indexing
 * and slicing. The walks bind each element in a private copy of the row and evaluate the filter,
 * map or body against that copy, while the caller's row stays as it was. Comprehensions have
 * shorter routes for path elements, for long lists already held by the row and for a filter that
 * compares the element with a literal. These routes borrow pointers into the row, the parameters
 * or the expression tree, so those must outlive the call. Loops over ordinary lists check for a
 * stop, and comprehensions over them also check the size of what they keep.
 */
#include "engine/graph/cypher/exec/expression/evaluate_lists.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/expression/walk_stop.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/values/list_footprint.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/values/element_values.h"

namespace tarnel::engine::cypher {
namespace {

// The stop check of a loop over a list's elements, before element `i`: a long list with a costly
// body runs as long as a scan, so the deadline and the cancel flag are read every 4,096 elements
// (never for a short list).
Status<EngineError> check_long_list_stop(const CypherExecutor& ex, std::size_t i) {
  // The count passed on starts at 1, not 0, so element 0 is not taken for a multiple of the
  // interval: the first multiple of 4,096 is reached at element 4,095.
  return check_stop(ex, std::uint64_t{i} + 1);
}

// The argument of `name(v)` when `e` is that call on a variable, else nullptr.
const std::string* call_on_variable(const Expression& e, std::string_view name) {
  // Matches on the shape of the tree, before anything is evaluated: the name must be equal byte
  // for byte and the first argument must be a bare variable. labels(n) qualifies, while
  // labels(head(ns)) gives nullptr and takes the general route.
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != name || call->args.empty()) return nullptr;
  const auto* var = call->args.front().as<Expression::Variable>();
  return var != nullptr ? &var->name : nullptr;
}

// Whether the element passes the filter (none: every element does) on the row copy.
Result<bool, EngineError> passes(const CypherExecutor& ex,
                                 const std::optional<Box<Predicate>>& filter,
                                 const ResultRow& scope) {
  if (!filter) return true;
  TARNEL_TRY(const TriBool t, evaluate_predicate(ex, **filter, scope));
  // Unknown drops the element just as False does.
  return t == TriBool::True;
}

// The row a comprehension evaluates its filter and map on: the outer row with the variable bound,
// copied once per comprehension; each element takes the variable's place in turn.
struct ComprehensionScope {
  ResultRow row;
  // Kept as an index and not as a pointer, so it stays valid when the scope is returned or moved
  // and its vector changes owner.
  std::size_t at = 0;  // the variable's entry in `row.projected`
};

// With `left_out`, the row's value under that name is copied as Null: nothing reads it there.
ComprehensionScope comprehension_scope(const ResultRow& row, const std::string& variable,
                                       const std::string* left_out = nullptr) {
  ComprehensionScope scope;
  if (left_out == nullptr) {
    scope.row = row;
  } else {
    // The row is copied member by member here so that the long list is never copied. A member
    // added to ResultRow has to be added to this branch as well, or the scope would lack it.
    scope.row.node_bindings = row.node_bindings;
    scope.row.edge_bindings = row.edge_bindings;
    scope.row.path_bindings = row.path_bindings;
    scope.row.projected.reserve(row.projected.size() + 1);
    for (const auto& [name, value] : row.projected) {
      // The name stays in place with a Null value, so the order of the other entries is the same
      // as in a full copy.
      scope.row.projected.emplace_back(name, name == *left_out ? Value::null() : value);
    }
  }
  // The search that follows has no end test. It relies on the insertion leaving an entry under
  // this name, whether the name was already projected by the outer row or is new.
  bindings_insert_value(scope.row.projected, variable, Value::null());
  while (scope.row.projected[scope.at].first != variable) ++scope.at;
  return scope;
}

// Lists from this many elements, held by the row under the variable a comprehension walks, are
// walked in place: copying them, and the row for the scope with them, would cost more than
// looking at what the comprehension reads.
constexpr std::size_t kBorrowedListElements = 64;

const std::vector<Value>* long_list_in_row(const Expression& list_expr, const ResultRow& row) {
  const auto* variable = list_expr.as<Expression::Variable>();
  if (variable == nullptr) return nullptr;
  // The result points into the row, which the caller must keep unchanged for the length of the
  // walk. A list of 63 elements gives nullptr and is copied; one of 64 is borrowed.
  const Value* value = row.projected_value(variable->name);
  if (value == nullptr || value->kind() != ValueKind::List ||
      value->as_list().size() < kBorrowedListElements) {
    return nullptr;
  }
  return &value->as_list();
}

// Whether the comprehension's filter or map reads the variable of the list it walks.
bool reads_list_variable(const Expression::ListComprehension& e) {
  // Requires that long_list_in_row found a list, since that proves list_expr is a variable; the
  // cast is used without a test.
  const std::string& name = e.list_expr->as<Expression::Variable>()->name;
  // In [x IN x WHERE ...] the element takes the list's own name. This is answered as a read, so
  // the caller copies the whole row and never blanks the entry that the element is about to use.
  if (name == e.variable) return true;
  NameSet read;
  if (e.filter) collect_predicate_variables(**e.filter, read);
  // Both parts have to be collected: a body such as size(xs) in the map alone would otherwise see
  // Null where the list should be.
  if (e.map_expr) collect_expression_variables(**e.map_expr, read);
  return read.contains(name);
}

// One element of a comprehension bound as a value: kept when it passes the filter, mapped when the
// comprehension maps.
Result<void, EngineError> comprehend_value(const CypherExecutor& ex,
                                           const Expression::ListComprehension& e, Value element,
                                           ComprehensionScope& scope, std::vector<Value>& out) {
  Value& bound = scope.row.projected[scope.at].second;
  // Overwrites the previous element in place, so one scope serves the whole walk. The evaluators
  // take the row as const, which keeps this reference valid while the filter and the map run.
  bound = std::move(element);
  TARNEL_TRY(const bool keep, passes(ex, e.filter, scope.row));
  if (!keep) return {};
  if (e.map_expr) {
    TARNEL_TRY(Value mapped, evaluate_expression(ex, **e.map_expr, scope.row));
    out.push_back(std::move(mapped));
  } else {
    // Without a map the element itself is the result and is moved out of the scope. The entry is
    // then in a moved-from state, which is harmless because the next call assigns it before
    // reading.
    out.push_back(std::move(bound));
  }
  return {};
}

EvalResult comprehend_path_nodes(const CypherExecutor& ex, const Expression::ListComprehension& e,
                                 const PathBinding& path, const ResultRow& row) {
  // The start comes first and is followed by the node of each step, so a path of 2 steps walks 3
  // nodes. A path without steps still walks its start.
  std::vector<std::uint32_t> nodes{path.start};
  for (const PathStep& step : path.steps) nodes.push_back(step.node);
  std::vector<Value> out;
  for (const std::uint32_t node : nodes) {
    ResultRow scope = row;
    bindings_insert_node(scope.node_bindings, e.variable, node);
    TARNEL_TRY(const bool keep, passes(ex, e.filter, scope));
    if (!keep) continue;
    if (e.map_expr) {
      TARNEL_TRY(Value mapped, evaluate_expression(ex, **e.map_expr, scope));
      out.push_back(std::move(mapped));
      continue;
    }
    // The node's value is built only now, for nodes that passed the filter and are themselves the
    // result. An index that does not resolve gives Null and still takes its place in the list.
    TARNEL_TRY(std::optional<NodeValue> value, node_value_of_index(ex, node));
    out.push_back(value ? Value::node(std::move(*value)) : Value::null());
  }
  return Value::list(std::move(out));
}

EvalResult comprehend_path_relationships(const CypherExecutor& ex,
                                         const Expression::ListComprehension& e,
                                         const PathBinding& path, const ResultRow& row) {
  std::vector<Value> out;
  // Relationships are bound as projected values, so a single scope can be reused for all steps
  // through comprehend_value.
  ComprehensionScope scope = comprehension_scope(row, e.variable);
  for (const PathStep& step : path.steps) {
    TARNEL_TRY(std::optional<RelValue> rel, build_rel_value(step.edge, executor_graph(ex)));
    // A relationship that no longer resolves is walked as Null and not skipped: the filter decides
    // whether it stays, and without a filter the result has one entry per step.
    Value element = rel ? Value::relationship(std::move(*rel)) : Value::null();
    TARNEL_TRY_VOID(comprehend_value(ex, e, std::move(element), scope, out));
  }
  return Value::list(std::move(out));
}

// A comprehension's filter that compares its variable with a literal, `x > 2000` or `2000 < x`:
// each element is compared with the literal as the comparison would compare them, with no row
// bound for it.
struct ElementComparison {
  // Points into the expression tree, so the comparison must not be kept longer than the
  // comprehension it was read from.
  const Value* literal = nullptr;
  ComparisonOp op = ComparisonOp::Equals;
  bool element_left = true;
};

std::optional<ElementComparison> element_comparison(const Expression::ListComprehension& e) {
  // A map needs the element bound in a row, so its presence rules this route out, as does a filter
  // that is anything but a single comparison, such as two comparisons joined by AND.
  if (e.map_expr || !e.filter) return std::nullopt;
  const auto* comparison = (*e.filter)->as<Predicate::Comparison>();
  if (comparison == nullptr) return std::nullopt;
  const auto names_element = [&](const Expression& side) {
    const auto* variable = side.as<Expression::Variable>();
    return variable != nullptr && variable->name == e.variable;
  };
  const auto* right = comparison->right.as<Expression::Literal>();
  if (names_element(comparison->left) && right != nullptr) {
    // For x > 2000 this holds 2000, the operator as written and true; for 2000 < x it holds 2000,
    // the operator as written and false. The flag saves turning the operator round.
    return ElementComparison{&right->value, comparison->op, true};
  }
  const auto* left = comparison->left.as<Expression::Literal>();
  if (left != nullptr && names_element(comparison->right)) {
    return ElementComparison{&left->value, comparison->op, false};
  }
  // Comparing two variables, two literals, or a property of the element ends here and is evaluated
  // the general way with a row.
  return std::nullopt;
}

Result<bool, EngineError> element_passes(const CypherExecutor& ex, const ElementComparison& test,
                                         const Value& element) {
  TARNEL_TRY_VOID(check_stop_before_walk(ex, element, *test.literal));
  // The operands keep the sides they were written on, which matters for the ordering operators. An
  // Unknown result drops the element, in line with passes.
  TARNEL_TRY(const TriBool holds, test.element_left
                                      ? evaluate_comparison(element, test.op, *test.literal)
                                      : evaluate_comparison(*test.literal, test.op, element));
  return holds == TriBool::True;
}

// The list a comprehension, quantifier or reduce walks.
Result<std::vector<Value>, EngineError> source_list(const CypherExecutor& ex,
                                                    const Expression& list_expr,
                                                    const ResultRow& row) {
  TARNEL_TRY(Value source, evaluate_expression(ex, list_expr, row));
  // The evaluated value belongs to this call, so its list can be moved out. Callers own the vector
  // they get and may move elements from it.
  if (source.kind() == ValueKind::List) return std::move(source.mutable_list());
  return value_to_list(source);
}

// labels(n)[0] on a node binding: the node's type name without building the labels list.
std::optional<EvalResult> first_label(const CypherExecutor& ex, const Expression::IndexAccess& e,
                                      const ResultRow& row) {
  // An empty optional means the shortcut does not apply and nothing has been evaluated yet; a
  // filled one is the final answer, be it a value, Null or an error.
  const std::string* name = call_on_variable(*e.expr, "labels");
  if (name == nullptr) return std::nullopt;
  const auto* literal = e.index->as<Expression::Literal>();
  // Just the literal 0 qualifies. labels(n)[1], labels(n)[-1] and an index that is computed go
  // through the labels list.
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64 ||
      literal->value.as_int64() != 0) {
    return std::nullopt;
  }
  const std::uint32_t* node = row.node_binding(*name);
  if (node == nullptr) return std::nullopt;
  const DirGraph& graph = executor_graph(ex);
  const std::optional<InternedKey> type = backend_node_type(graph.backend, *node);
  if (!type) return EvalResult(Value::null());
  auto type_name = graph.interner.resolve(*type);
  if (!type_name) return EvalResult(std::unexpected(std::move(type_name).error()));
  return EvalResult(Value::string(*type_name));
}

// The value an integer index reads, borrowed in place where the row or the parameters hold it.
EvalResult integer_index(const CypherExecutor& ex, const Expression& base, std::int64_t i,
                         const ResultRow& row) {
  // Evaluating a variable or parameter copies its value, so xs[0] would copy all of xs to read one
  // element. When the name is not found here, the code falls through to the general evaluation,
  // which gives Null for an unbound variable and an error for a missing parameter.
  if (const auto* var = base.as<Expression::Variable>()) {
    if (const Value* value = row.projected_value(var->name))
      return index_value_by_integer(*value, i);
  }
  if (const auto* param = base.as<Expression::Parameter>()) {
    if (const Value* value = executor_param(ex, param->name))
      return index_value_by_integer(*value, i);
  }
  TARNEL_TRY(const Value value, evaluate_expression(ex, base, row));
  return index_value_by_integer(value, i);
}

}  // namespace

Value index_value_by_integer(const Value& value, std::int64_t i) {
  auto pick = [i](const std::vector<Value>& items) {
    const auto n = static_cast<std::int64_t>(items.size());
    // With 3 elements, -1 reads position 2 and -3 reads position 0, while -4 becomes -1 and 3
    // stays 3, and both of these give Null. An empty list gives Null for every index.
    const std::int64_t at = i < 0 ? i + n : i;
    if (at < 0 || at >= n) return Value::null();
    return items[static_cast<std::size_t>(at)];
  };
  if (value.kind() == ValueKind::List) return pick(value.as_list());
  if (value.kind() == ValueKind::String) return pick(value_to_list(value));
  return Value::null();
}

Result<std::size_t, EngineError> resolve_slice_bound(const CypherExecutor& ex,
                                                     const std::optional<Box<Expression>>& bound,
                                                     std::size_t length, std::size_t fallback,
                                                     std::string_view name, const ResultRow& row) {
  // Called with 0 as the fallback for a missing start and the length for a missing end, so a slice
  // without bounds covers the whole list.
  if (!bound) return fallback;
  TARNEL_TRY(const Value value, evaluate_expression(ex, **bound, row));
  // A Null bound is refused as well, unlike a Null index, which gives Null in
  // evaluate_index_access.
  if (value.kind() != ValueKind::Int64) {
    return std::unexpected(EngineError::execution(
        fmt::format("Slice {} must be integer, got {}", name, debug_string(value))));
  }
  const auto n = static_cast<std::int64_t>(length);
  std::int64_t b = value.as_int64();
  // Clamps instead of failing, so the result lies between 0 and the length. For 5 elements -2
  // becomes 3, -9 becomes 0 and 9 becomes 5. The comparison with -n comes before the addition, so
  // the sum is never negative.
  if (b < 0) b = b < -n ? 0 : b + n;
  return static_cast<std::size_t>(std::min(b, n));
}

EvalResult evaluate_list_comprehension(const CypherExecutor& ex,
                                       const Expression::ListComprehension& e,
                                       const ResultRow& row) {
  // Recognises nodes(p), rels(p) and relationships(p) on a path binding and walks its steps
  // directly, without building the path value or the list. If the row has no path binding under
  // that name, the ordinary evaluation takes over.
  for (const char* fn : {"nodes", "rels", "relationships"}) {
    const std::string* name = call_on_variable(*e.list_expr, fn);
    if (name == nullptr) continue;
    if (const PathBinding* path = row_path(row, *name)) {
      return std::string_view(fn) == "nodes" ? comprehend_path_nodes(ex, e, *path, row)
                                             : comprehend_path_relationships(ex, e, *path, row);
    }
  }
  const std::vector<Value>* borrowed = long_list_in_row(*e.list_expr, row);
  // Stays empty when the list is borrowed; the loops below choose between the two sources for each
  // element.
  std::vector<Value> elements;
  if (borrowed == nullptr) {
    TARNEL_TRY(elements, source_list(ex, *e.list_expr, row));
  }
  const std::size_t count = borrowed != nullptr ? borrowed->size() : elements.size();
  std::vector<Value> out;
  if (const std::optional<ElementComparison> test = element_comparison(e)) {
    std::uint64_t values = 0;
    for (std::size_t i = 0; i < count; ++i) {
      TARNEL_TRY_VOID(check_long_list_stop(ex, i));
      const Value& element = borrowed != nullptr ? (*borrowed)[i] : elements[i];
      TARNEL_TRY(const bool keep, element_passes(ex, *test, element));
      if (!keep) continue;
      // A borrowed element belongs to the row and is copied; an owned one is moved. After the move
      // the reference above must not be read, so the footprint is taken from the stored copy.
      out.push_back(borrowed != nullptr ? element : std::move(elements[i]));
      values += list_item_footprint(out.back());
      if (auto refused = list_footprint_refusal("List comprehension", values)) {
        return std::unexpected(EngineError::execution(std::move(*refused)));
      }
    }
    return Value::list(std::move(out));
  }
  // The list is left out of the scope only if it is borrowed and the body never names it. With
  // 100,000 elements in xs, [x IN xs WHERE x % 2 = 0] then gets a scope without them, while a body
  // that reads size(xs) gets the full row.
  ComprehensionScope scope =
      borrowed != nullptr && !reads_list_variable(e)
          ? comprehension_scope(row, e.variable, &e.list_expr->as<Expression::Variable>()->name)
          : comprehension_scope(row, e.variable);
  std::uint64_t values = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TARNEL_TRY_VOID(check_long_list_stop(ex, i));
    // comprehend_value reports no decision of its own, so a change in size is what shows that the
    // element was kept. Dropped elements add nothing to the footprint.
    const std::size_t before = out.size();
    TARNEL_TRY_VOID(comprehend_value(
        ex, e, borrowed != nullptr ? (*borrowed)[i] : std::move(elements[i]), scope, out));
    if (out.size() == before) continue;
    // The limit applies to the mapped value that is stored, not to the source element: a short
    // list whose map builds large lists can still be refused.
    values += list_item_footprint(out.back());
    if (auto refused = list_footprint_refusal("List comprehension", values)) {
      return std::unexpected(EngineError::execution(std::move(*refused)));
    }
  }
  return Value::list(std::move(out));
}

EvalResult evaluate_quantified_list(const CypherExecutor& ex, const Expression::QuantifiedList& e,
                                    const ResultRow& row) {
  TARNEL_TRY(const Value source, evaluate_expression(ex, *e.list_expr, row));
  // A Null source leaves the quantifier undecided and gives Null, which differs from an empty
  // list, whose answer comes from the switch at the end.
  if (source.is_null()) return Value::null();
  // The source is either used in place or converted into this vector, which has to live as long as
  // the reference below that may point at it.
  const std::vector<Value> converted =
      source.kind() == ValueKind::List ? std::vector<Value>() : value_to_list(source);
  const std::vector<Value>& elements =
      source.kind() == ValueKind::List ? source.as_list() : converted;
  std::size_t true_count = 0;
  bool unknown = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    TARNEL_TRY_VOID(check_long_list_stop(ex, i));
    const Value& element = elements[i];
    ResultRow scope = row;
    bindings_insert_value(scope.projected, e.variable, element);
    TARNEL_TRY(const TriBool t, evaluate_predicate(ex, *e.filter, scope));
    if (t == TriBool::Unknown) {
      // Unknown does not end the walk, because a later element can still settle the answer: for
      // any, the outcomes Unknown, True give true, and for all, Unknown, False give false.
      unknown = true;
      continue;
    }
    if (t == TriBool::False) {
      if (e.quantifier == ListQuantifier::All) return Value::boolean(false);
      continue;
    }
    ++true_count;
    if (e.quantifier == ListQuantifier::Any) return Value::boolean(true);
    if (e.quantifier == ListQuantifier::None) return Value::boolean(false);
    // A second match settles single as false, whatever the remaining elements or earlier Unknown
    // results would say.
    if (e.quantifier == ListQuantifier::Single && true_count == 2) return Value::boolean(false);
  }
  // No element settled the answer, so one Unknown is enough to make it Null. For single, the
  // outcomes True, Unknown give Null, since the undecided element might be a second match.
  if (unknown) return Value::null();
  // Every element was decided by now. An empty list arrives here directly: all and none are true,
  // any and single are false.
  switch (e.quantifier) {
    case ListQuantifier::All:
    case ListQuantifier::None:
      return Value::boolean(true);
    case ListQuantifier::Any:
      return Value::boolean(false);
    case ListQuantifier::Single:
      return Value::boolean(true_count == 1);
  }
  return Value::null();
}

EvalResult evaluate_reduce(const CypherExecutor& ex, const Expression::Reduce& e,
                           const ResultRow& row) {
  // The initial value is evaluated before the list, so its error is the one reported when both
  // fail. It is also the result for an empty list.
  TARNEL_TRY(Value accumulated, evaluate_expression(ex, *e.init, row));
  TARNEL_TRY(std::vector<Value> elements, source_list(ex, *e.list_expr, row));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    TARNEL_TRY_VOID(check_long_list_stop(ex, i));
    ResultRow scope = row;
    // The accumulator is moved into the scope and assigned again from the body below. Summing [1,
    // 2, 3] from 0 passes 0, 1 and 3 in and ends with 6. If the body fails, the function returns
    // at once and the moved-from value is not read.
    bindings_insert_value(scope.projected, e.accumulator, std::move(accumulated));
    bindings_insert_value(scope.projected, e.variable, std::move(elements[i]));
    TARNEL_TRY(accumulated, evaluate_expression(ex, *e.body, scope));
  }
  return accumulated;
}

EvalResult evaluate_index_access(const CypherExecutor& ex, const Expression::IndexAccess& e,
                                 const ResultRow& row) {
  if (auto label = first_label(ex, e, row)) return std::move(*label);
  // The index is evaluated before the base because its kind decides how the base is read: an
  // integer lets integer_index borrow the list in place. With a Null index the base is not
  // evaluated at all.
  TARNEL_TRY(const Value index, evaluate_expression(ex, *e.index, row));
  switch (index.kind()) {
    case ValueKind::Int64:
      return integer_index(ex, *e.expr, index.as_int64(), row);
    case ValueKind::String: {
      TARNEL_TRY(const Value base, evaluate_expression(ex, *e.expr, row));
      // A text index reads a property by name, as in m['k']. A Null base gives Null, but a list or
      // a number under a text index is an error, not a missing value.
      switch (base.kind()) {
        case ValueKind::Node:
        case ValueKind::Relationship:
        case ValueKind::Map:
          return value_property_get(base, index.as_string());
        case ValueKind::Null:
          return Value::null();
        default:
          return std::unexpected(EngineError::execution(fmt::format(
              "String index requires a map, node, or relationship; got {}", debug_string(base))));
      }
    }
    case ValueKind::Null:
      return Value::null();
    default:
      return std::unexpected(EngineError::execution(
          fmt::format("List index must be an integer, got {}", debug_string(index))));
  }
}

EvalResult evaluate_list_slice(const CypherExecutor& ex, const Expression::ListSlice& e,
                               const ResultRow& row) {
  TARNEL_TRY(std::vector<Value> items, source_list(ex, *e.expr, row));
  TARNEL_TRY(const std::size_t start,
             resolve_slice_bound(ex, e.start, items.size(), 0, "start", row));
  TARNEL_TRY(const std::size_t end,
             resolve_slice_bound(ex, e.end, items.size(), items.size(), "end", row));
  // Bounds that meet or cross give an empty list and no error, as in [3..1]. The test also keeps
  // the iterator range below from running backwards.
  if (start >= end) return Value::list({});
  // The end is exclusive: [10, 20, 30, 40][1..3] gives 20 and 30. The elements can be moved
  // because items belongs to this call, and the clamped bounds keep both iterators within it.
  return Value::list(std::vector<Value>(std::make_move_iterator(items.begin() + start),
                                        std::make_move_iterator(items.begin() + end)));
}

}  // namespace tarnel::engine::cypher
