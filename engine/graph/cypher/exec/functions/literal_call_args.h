#pragma once
// Literal forms of a call's arguments, read without a row and without evaluating anything: the
// key under which the executor caches a call's prepared state (vector_score(), text_bm25()).
//
// A form is one of
//   - a value, from a literal (any value, a list or map the parser or folding already built
//     included);
//   - a query parameter, by name: two parameters are the same form only under the same name,
//     whatever values they hold, and the value is never looked at;
//   - a list of values, from a list literal whose elements are all literals ([1, 2, 3] is one,
//     [[1], 2] is none, because [1] is a list literal and not a literal);
//   - a map of (key, form) entries in source order, from a map literal whose values all have forms.
// Anything else (a variable, a property, an operator, a call) has no form.
//
// A form equals an expression only when the expression has that same shape: a value a literal of
// an equal value (`value_eq`: Int64 1 and Float64 1.0 differ), a parameter a parameter of the
// same name, a list a list literal of literals equal element by element, a map a map literal with
// the same keys in the same order and equal forms. A value form never equals a list literal nor a
// list form a literal, so a key built from one expression matches only expressions written alike.
//
// Pure functions; any thread may call them; trees of any depth are safe.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

struct Expression;
struct LiteralMapEntry;

struct LiteralValue {
  struct Parameter {
    std::string name;  // without "$"
  };
  struct List {
    std::vector<Value> items;
  };
  struct Map {
    std::vector<LiteralMapEntry> entries;  // source order
  };
  using Form = std::variant<Value, Parameter, List, Map>;
  Form form;
};

struct LiteralMapEntry {
  std::string key;
  LiteralValue value;
};

// The literal form of an expression, or none.
[[nodiscard]] std::optional<LiteralValue> literal_to_value(const Expression& expression);

// Whether `expression` has the form `stored`, decided without evaluating it.
[[nodiscard]] bool value_equals_literal(const LiteralValue& stored, const Expression& expression);

// The forms of the arguments after the first when every one of them has a form (an empty list
// for a call of one argument); none when one of them has none.
[[nodiscard]] std::optional<std::vector<LiteralValue>> literal_call_args(
    std::span<const Expression> args);

// Whether `expression` has a literal form (what literal_to_value would give), found without
// building it.
[[nodiscard]] bool has_literal_form(const Expression& expression);

// Whether literal_call_args would give forms, found without building them.
[[nodiscard]] bool literal_call_args_have_forms(std::span<const Expression> args);

// The value a form stands for when it holds no parameter (a list form as a List, a map form as a
// Map); none when a parameter occurs in it.
[[nodiscard]] std::optional<Value> literal_form_value(const LiteralValue& form);

}  // namespace tarnel::engine::cypher
