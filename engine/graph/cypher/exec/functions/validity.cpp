/*
 * Tests whether an entity's stored interval contains a date or overlaps a span. Both functions
 * check arity, take the entity's variable name, evaluate the dates, and then let read_bounds fetch
 * the two properties. Each bound is judged on its own by bound_holds, and the two answers are
 * joined with a logical and. Errors from any evaluation or comparison are passed on, in argument
 * order.
 */
#include "engine/graph/cypher/exec/functions/validity.h"

#include <string>
#include <utility>

#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/exec/functions/family_support.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

// The entity's two bounds, from then to.
struct Bounds {
  Value from;
  Value to;
};

// Evaluates the two field-name arguments, each of which must be a String, then reads the bounds.
Result<Bounds, EngineError> read_bounds(const CypherExecutor& ex, const std::string& entity,
                                        const Expression& from_field, const Expression& to_field,
                                        const ResultRow& row, std::string_view from_message,
                                        std::string_view to_message) {
  // Field names are ordinary expressions, evaluated for each call. The messages come from the
  // caller because the argument positions differ between the two functions.
  TARNEL_TRY(const Value from_name, evaluate_expression(ex, from_field, row));
  if (!is_string(from_name))
    return std::unexpected(EngineError::execution(std::string(from_message)));
  TARNEL_TRY(const Value to_name, evaluate_expression(ex, to_field, row));
  if (!is_string(to_name)) return std::unexpected(EngineError::execution(std::string(to_message)));
  TARNEL_TRY(Value from, evaluate_property_access(ex, entity, from_name.as_string(), row));
  TARNEL_TRY(Value to, evaluate_property_access(ex, entity, to_name.as_string(), row));
  return Bounds{std::move(from), std::move(to)};
}

// An open bound holds; a set one holds only when the comparison is true.
Result<bool, EngineError> bound_holds(const Value& bound, ComparisonOp op, const Value& limit) {
  // Has to precede the comparison, which is not true for a Null and would make an open bound fail.
  // The limit is not looked at here, so an entity with two open bounds passes even for a Null
  // date.
  if (bound.is_null()) return true;
  TARNEL_TRY(const TriBool outcome, evaluate_comparison(bound, op, limit));
  return outcome == TriBool::True;
}

// Only a bare variable is accepted, and its name is taken without evaluating it. The pointer
// refers into the expression, so it must not outlive the arguments.
const std::string* entity_variable(const Expression& arg) {
  const auto* variable = arg.as<Expression::Variable>();
  return variable != nullptr ? &variable->name : nullptr;
}

}  // namespace

EvalResult valid_at_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 4) {
    return function_error("valid_at() requires 4 arguments: (entity, date, from_field, to_field)");
  }
  const std::string* entity = entity_variable(args[0]);
  if (entity == nullptr) {
    return function_error("valid_at(): first argument must be a node or relationship variable");
  }
  TARNEL_TRY(const Value date, evaluate_expression(ex, args[1], row));
  TARNEL_TRY(const Bounds bounds, read_bounds(ex, *entity, args[2], args[3], row,
                                              "valid_at(): from_field (3rd arg) must be a string",
                                              "valid_at(): to_field (4th arg) must be a string"));
  // With bounds 2020-01-01 and 2020-12-31, the date 2020-12-31 passes both tests, while 2021-01-01
  // fails the second. Both comparisons run before they are combined, so an error in the second
  // shows even if the first is false.
  TARNEL_TRY(const bool from_ok, bound_holds(bounds.from, ComparisonOp::LessThanEq, date));
  TARNEL_TRY(const bool to_ok, bound_holds(bounds.to, ComparisonOp::GreaterThanEq, date));
  return Value::boolean(from_ok && to_ok);
}

EvalResult valid_during_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 5) {
    return function_error(
        "valid_during() requires 5 arguments: (entity, start, end, from_field, to_field)");
  }
  const std::string* entity = entity_variable(args[0]);
  if (entity == nullptr) {
    return function_error("valid_during(): first argument must be a node or relationship variable");
  }
  TARNEL_TRY(const Value start, evaluate_expression(ex, args[1], row));
  TARNEL_TRY(const Value end, evaluate_expression(ex, args[2], row));
  TARNEL_TRY(const Bounds bounds,
             read_bounds(ex, *entity, args[3], args[4], row,
                         "valid_during(): from_field (4th arg) must be a string",
                         "valid_during(): to_field (5th arg) must be a string"));
  // The limits are crossed on purpose: closed intervals overlap when each begins no later than the
  // other ends. An entity valid from day 1 to day 6 overlaps the span 6 to 9, since 1 <= 9 and 6
  // >= 6, but not the span 7 to 9, since 6 < 7.
  TARNEL_TRY(const bool from_ok, bound_holds(bounds.from, ComparisonOp::LessThanEq, end));
  TARNEL_TRY(const bool to_ok, bound_holds(bounds.to, ComparisonOp::GreaterThanEq, start));
  return Value::boolean(from_ok && to_ok);
}

}  // namespace tarnel::engine::cypher
