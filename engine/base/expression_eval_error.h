#pragma once
// The error of the expression evaluator, which the engine error wraps as "Expression error: {}".

#include <cstdint>
#include <string>
#include <variant>

namespace tarnel::engine {

struct ExpressionEvalError {
  struct Parse {
    std::string message;
  };
  struct UndefinedIdent {
    std::string name;
  };
  struct UnknownFunction {
    std::string name;
  };
  struct WrongArgs {
    std::string name;
    std::string expected;  // the accepted argument count, as text ("2", "1 or 2")
    std::uint64_t got = 0;
  };
  struct TypeError {
    std::string message;
  };
  struct DivByZero {};
  struct AggregateOutsideAgg {
    std::string name;
  };

  using Kind = std::variant<Parse, UndefinedIdent, UnknownFunction, WrongArgs, TypeError, DivByZero,
                            AggregateOutsideAgg>;
  Kind kind;
};

// The user-facing text, e.g. "unknown function: foo" or "division by zero".
[[nodiscard]] std::string expression_eval_error_text(const ExpressionEvalError& error);

// The derived form: variant name and fields, e.g. WrongArgs { name: "f", expected: "1", got: 2 }.
[[nodiscard]] std::string expression_eval_error_debug(const ExpressionEvalError& error);

}  // namespace tarnel::engine
