/*
 * Renders an expression evaluation error in two forms, one worded for users and one that names the
 * variant and its fields for logs. Both functions visit the same variant and build a fresh string,
 * so the error itself is left unchanged. Text payloads go in raw in the first form and through
 * `quoted_text` in the second.
 */
#include "engine/base/expression_eval_error.h"

#include "engine/base/overloaded.h"

#include <fmt/format.h>

#include "engine/base/debug_text.h"

namespace tarnel::engine {
std::string expression_eval_error_text(const ExpressionEvalError& error) {
  using E = ExpressionEvalError;
  // There is no catch-all handler, so a new alternative in `Kind` stops this compiling until it
  // gets its own text. Every handler must return the same type, hence the explicit `std::string`
  // around the fixed text.
  return std::visit(
      Overloaded{
          [](const E::Parse& e) { return fmt::format("parse: {}", e.message); },
          [](const E::UndefinedIdent& e) {
            return fmt::format("undefined identifier: {}", e.name);
          },
          [](const E::UnknownFunction& e) { return fmt::format("unknown function: {}", e.name); },
          [](const E::WrongArgs& e) {
            // For name "f", expected "1 or 2" and got 3 this gives "f: expected 1 or 2 args, got
            // 3".
            return fmt::format("{}: expected {} args, got {}", e.name, e.expected, e.got);
          },
          [](const E::TypeError& e) { return fmt::format("type error: {}", e.message); },
          [](const E::DivByZero&) { return std::string("division by zero"); },
          [](const E::AggregateOutsideAgg& e) {
            return fmt::format("aggregate function '{}' used outside aggregate context", e.name);
          },
      },
      error.kind);
}

std::string expression_eval_error_debug(const ExpressionEvalError& error) {
  using E = ExpressionEvalError;
  return std::visit(
      Overloaded{
          [](const E::Parse& e) { return fmt::format("Parse({})", quoted_text(e.message)); },
          [](const E::UndefinedIdent& e) {
            return fmt::format("UndefinedIdent({})", quoted_text(e.name));
          },
          [](const E::UnknownFunction& e) {
            return fmt::format("UnknownFunction({})", quoted_text(e.name));
          },
          [](const E::WrongArgs& e) {
            // Doubled braces print as single ones. `expected` is text and so is quoted, while
            // `got` is a number and stays bare.
            return fmt::format("WrongArgs {{ name: {}, expected: {}, got: {} }}",
                               quoted_text(e.name), quoted_text(e.expected), e.got);
          },
          [](const E::TypeError& e) {
            return fmt::format("TypeError({})", quoted_text(e.message));
          },
          [](const E::DivByZero&) { return std::string("DivByZero"); },
          [](const E::AggregateOutsideAgg& e) {
            return fmt::format("AggregateOutsideAgg({})", quoted_text(e.name));
          },
      },
      error.kind);
}

}  // namespace tarnel::engine
