#pragma once
// Syntax-tree types of expressions and predicates.
//
// Every value-producing piece of a statement is an `Expression`; every condition (WHERE, HAVING,
// CASE WHEN, list filters, EXISTS) is a `Predicate`. The two are mutually recursive: a condition in
// value position is the expression `PredicateExpr`, and predicates hold expressions as operands.
// Children of expressions are boxed, so every expression node has one size; operands of predicates
// are inline unless boxed below.
//
// The variant order is the tag order; renderings and dispatches follow it. Trees are plain values:
// copying one copies it deeply, dropping one releases the whole subtree. Copy and release work on
// trees of any depth (a left-deep chain of 100,000 additions included) without exhausting the
// thread's stack: they continue on a fresh stack segment when the stack runs low.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/box.h"
#include "engine/graph/cypher/ast/membership_set.h"
#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine::cypher {

struct Expression;
struct Predicate;
struct CaseWhen;
struct MapProjectionItem;
struct OrderItem;

enum class ComparisonOp : std::uint8_t {
  Equals,
  NotEquals,
  LessThan,
  LessThanEq,
  GreaterThan,
  GreaterThanEq,
  RegexMatch
};

enum class ListQuantifier : std::uint8_t { Any, All, None, Single };

enum class NullsOrder : std::uint8_t { First = 0, Last = 1 };

struct Expression {
  struct PropertyAccess {  // n.age where n is a bare name
    std::string variable;
    std::string property;
  };
  struct Variable {
    std::string name;
  };
  struct Literal {
    Value value;
  };
  struct FunctionCall {
    std::string name;  // lower-case ASCII letters, without the "tarnel." prefix
    std::vector<Expression> args;
    bool distinct = false;
  };
  struct Add {
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Subtract {
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Multiply {
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Divide {
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Modulo {
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Concat {  // a || b
    Box<Expression> left;
    Box<Expression> right;
  };
  struct Negate {
    Box<Expression> operand;
  };
  struct Star {};  // the argument of count(*)
  struct ListLiteral {
    std::vector<Expression> items;
  };
  struct Case {
    std::optional<Box<Expression>> operand;  // present for a simple CASE x WHEN ...
    std::vector<CaseWhen> when_clauses;
    std::optional<Box<Expression>> else_expr;
  };
  struct Parameter {
    std::string name;  // without "$"
  };
  struct ListComprehension {  // [x IN xs WHERE p | e]
    std::string variable;
    Box<Expression> list_expr;
    std::optional<Box<Predicate>> filter;
    std::optional<Box<Expression>> map_expr;
  };
  struct IndexAccess {
    Box<Expression> expr;
    Box<Expression> index;
  };
  struct ListSlice {
    Box<Expression> expr;
    std::optional<Box<Expression>> start;
    std::optional<Box<Expression>> end;
  };
  struct MapProjection {
    std::string variable;
    std::vector<MapProjectionItem> items;
  };
  struct IsNull {
    Box<Expression> operand;
  };
  struct IsNotNull {
    Box<Expression> operand;
  };
  struct MapLiteral {
    std::vector<std::pair<std::string, Expression>> entries;  // source order
  };
  struct QuantifiedList {  // any(x IN xs WHERE p)
    ListQuantifier quantifier = ListQuantifier::Any;
    std::string variable;
    Box<Expression> list_expr;
    Box<Predicate> filter;
  };
  struct Reduce {  // reduce(acc = init, x IN xs | body)
    std::string accumulator;
    Box<Expression> init;
    std::string variable;
    Box<Expression> list_expr;
    Box<Expression> body;
  };
  struct PredicateExpr {
    Box<Predicate> predicate;
  };
  struct ExprPropertyAccess {  // a.b.c, $p.k, f(x).k
    Box<Expression> expr;
    std::string property;
  };
  struct WindowFunction {
    std::string name;  // row_number, rank or dense_rank
    std::vector<Expression> partition_by;
    std::vector<OrderItem> order_by;
  };
  struct CountSubquery {  // COUNT { ... }
    std::vector<Pattern> patterns;
    std::vector<std::uint64_t> pattern_groups;  // one group index per pattern
    std::optional<Box<Predicate>> where_clause;
  };

  using Kind = std::variant<PropertyAccess, Variable, Literal, FunctionCall, Add, Subtract,
                            Multiply, Divide, Modulo, Concat, Negate, Star, ListLiteral, Case,
                            Parameter, ListComprehension, IndexAccess, ListSlice, MapProjection,
                            IsNull, IsNotNull, MapLiteral, QuantifiedList, Reduce, PredicateExpr,
                            ExprPropertyAccess, WindowFunction, CountSubquery>;
  Kind kind;

  Expression();
  template <AlternativeOf<Kind> V>
  Expression(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
  Expression(const Expression& other);
  Expression(Expression&& other) noexcept;
  Expression& operator=(const Expression& other);
  Expression& operator=(Expression&& other) noexcept;
  ~Expression();

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(kind);
  }
  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&kind);
  }
  template <class V>
  [[nodiscard]] V* as() {
    return std::get_if<V>(&kind);
  }
};

struct Predicate {
  struct Comparison {
    Expression left;
    ComparisonOp op;  // rendered as `operator`; value-initialised to Equals
    Expression right;
  };
  struct And {
    Box<Predicate> left;
    Box<Predicate> right;
  };
  struct Or {
    Box<Predicate> left;
    Box<Predicate> right;
  };
  struct Xor {
    Box<Predicate> left;
    Box<Predicate> right;
  };
  struct Not {
    Box<Predicate> operand;
  };
  struct IsNull {
    Expression operand;
  };
  struct IsNotNull {
    Expression operand;
  };
  struct In {  // x IN [1, 2, y]
    Expression expr;
    std::vector<Expression> list;
  };
  struct InLiteralSet {  // produced by planning only
    Expression expr;
    MembershipSet values;
  };
  struct StartsWith {
    Expression expr;
    Expression pattern;
  };
  struct EndsWith {
    Expression expr;
    Expression pattern;
  };
  struct Contains {
    Expression expr;
    Expression pattern;
  };
  struct Exists {
    std::vector<Pattern> patterns;
    std::vector<std::uint64_t> pattern_groups;
    std::optional<Box<Predicate>> where_clause;
  };
  struct InExpression {  // x IN $list, x IN n.tags
    Expression expr;
    Expression list_expr;
  };
  struct LabelCheck {
    std::string variable;
    std::string label;  // "$name" when written as a parameter
    std::optional<std::string> label_param;
  };

  using Kind = std::variant<Comparison, And, Or, Xor, Not, IsNull, IsNotNull, In, InLiteralSet,
                            StartsWith, EndsWith, Contains, Exists, InExpression, LabelCheck>;
  Kind kind;

  Predicate();
  template <AlternativeOf<Kind> V>
  Predicate(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
  Predicate(const Predicate& other);
  Predicate(Predicate&& other) noexcept;
  Predicate& operator=(const Predicate& other);
  Predicate& operator=(Predicate&& other) noexcept;
  ~Predicate();

  template <class V>
  [[nodiscard]] bool is() const {
    return std::holds_alternative<V>(kind);
  }
  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&kind);
  }
  template <class V>
  [[nodiscard]] V* as() {
    return std::get_if<V>(&kind);
  }
};

// The condition of one WHEN: a predicate in a searched CASE, a comparison value in a simple CASE.
// A `Case` with an operand holds only `Expression` conditions, one without only `Predicate` ones.
struct CaseCondition {
  using Kind = std::variant<Predicate, Expression>;
  Kind kind;

  CaseCondition() = default;
  CaseCondition(Predicate p) : kind(std::in_place_index<0>, std::move(p)) {}   // NOLINT
  CaseCondition(Expression e) : kind(std::in_place_index<1>, std::move(e)) {}  // NOLINT

  [[nodiscard]] const Predicate* predicate() const { return std::get_if<0>(&kind); }
  [[nodiscard]] const Expression* expression() const { return std::get_if<1>(&kind); }
};

struct CaseWhen {
  CaseCondition condition;
  Expression result;
};

// One entry of a map projection n {.name, .*, key: expr}.
struct MapProjectionItem {
  struct Property {
    std::string name;
  };
  struct AllProperties {};
  struct Alias {
    std::string key;
    Expression expr;
  };

  using Kind = std::variant<Property, AllProperties, Alias>;
  Kind kind;

  MapProjectionItem() = default;
  template <AlternativeOf<Kind> V>
  MapProjectionItem(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

// One item of an ORDER BY (of the clause and of window calls).
struct OrderItem {
  Expression expression;
  bool ascending = true;
  std::optional<NullsOrder> nulls;  // present only when NULLS FIRST or NULLS LAST was written
  // The key's text as written, kept when its grouping-key parts were bound to the projection's
  // columns: a refusal quotes the key the user can put in that projection.
  std::optional<std::string> written = std::nullopt;
};

[[nodiscard]] inline Expression clone_expression(const Expression& e) { return e; }
[[nodiscard]] inline Predicate clone_predicate(const Predicate& p) { return p; }

// Shorthands for building trees.
[[nodiscard]] inline Box<Expression> box(Expression e) { return Box<Expression>(std::move(e)); }
[[nodiscard]] inline Box<Predicate> box(Predicate p) { return Box<Predicate>(std::move(p)); }

}  // namespace tarnel::engine::cypher
