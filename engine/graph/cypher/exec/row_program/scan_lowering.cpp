// Lowering of the expressions and predicates of a fused node scan (scan_eval.h).

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/mirrored_comparison.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

namespace tarnel::engine::cypher::scan_eval {
namespace {

// Turns expression and predicate trees into scan forms by matching special shapes first; what
// matches none is wrapped in a `Fallback` that borrows the original tree. `lower_scan_expr` and
// `lower_scan_predicate` recurse into each other through CASE conditions and share one
// `ScanLowering`, whose name list only grows, so a slot number once handed out stays valid.
// Operators and comparisons whose operands all fall back collapse into one fallback over the
// whole, while the logical connectives keep their shape. Lower everything an operator needs before
// building a `ScanContext`, which takes its own list of the names. The `*_is_lowered` walks then
// inspect the finished trees.
bool is_fallback(const ScanExpr& e) { return std::holds_alternative<ScanExpr::Fallback>(e.kind); }

// Stores the address of `e`, so the argument must be a node of the tree that outlives the scan,
// never a temporary.
ScanExpr fallback(const Expression& e) { return ScanExpr{ScanExpr::Fallback{&e}}; }
ScanPredicate fallback(const Predicate& p) { return ScanPredicate{ScanPredicate::Fallback{&p}}; }

// The view points into the literal's own value; callers that keep the text copy it into a
// `std::string`.
std::optional<std::string_view> string_literal(const Expression& e) {
  const auto* literal = e.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::String) return std::nullopt;
  return literal->value.as_string();
}

// The cast relies on the first six `TextOp` members having the same numbers as their
// `ComparisonOp` namesakes, so neither enum may be reordered alone. `RegexMatch` has no
// counterpart here and must be diverted before the call, as both callers do.
TextOp text_op_of(ComparisonOp op) { return static_cast<TextOp>(static_cast<std::uint8_t>(op)); }

// Keeps a comparison with one unlowered side, since the other side still profits from its slot:
// `n.a = f(n.b)` becomes a `Compare` of a `Column` and a `Fallback`. With two fallbacks nothing is
// gained, and the whole predicate goes to the general evaluator at once.
ScanPredicate generic_compare(ScanLowering& lowering, const Predicate& whole,
                              const Predicate::Comparison& c) {
  ScanExpr left = lower_scan_expr(lowering, c.left);
  ScanExpr right = lower_scan_expr(lowering, c.right);
  if (is_fallback(left) && is_fallback(right)) return fallback(whole);
  return ScanPredicate{ScanPredicate::Compare{c.op, std::move(left), std::move(right)}};
}

// A pattern that does not compile stays with the general evaluator, which fails with its error
// only once it meets a text to match.
ScanPredicate lower_regex(ScanLowering& lowering, const Predicate& whole,
                          const Predicate::Comparison& c) {
  // Only a literal pattern is known before the scan and can be compiled once; a pattern computed
  // per row takes the generic comparison.
  const auto pattern = string_literal(c.right);
  if (!pattern) return generic_compare(lowering, whole, c);
  auto compiled = compile_full_match(*pattern);
  if (!compiled) return generic_compare(lowering, whole, c);
  const auto slot = resolve_scan_column(lowering, c.left);
  if (!slot) return generic_compare(lowering, whole, c);
  return ScanPredicate{
      ScanPredicate::ColumnRegex{*slot, std::move(*compiled), regex_required_literals(*pattern)}};
}

// Prefers a `ColumnText`, which holds the literal's text beside the slot, and takes the generic
// `Compare` for other operands, such as a number or two columns. The regex operator leaves first
// because `text_op_of` cannot represent it.
ScanPredicate lower_comparison(ScanLowering& lowering, const Predicate& whole,
                               const Predicate::Comparison& c) {
  if (c.op == ComparisonOp::RegexMatch) return lower_regex(lowering, whole, c);
  if (const auto text = string_literal(c.right)) {
    if (const auto slot = resolve_scan_column(lowering, c.left)) {
      return ScanPredicate{ScanPredicate::ColumnText{text_op_of(c.op), *slot, std::string(*text)}};
    }
  }
  // With the literal on the left the operator is mirrored, as `ColumnText` reads the column as its
  // left side: `'m' < n.p` is stored as `n.p > 'm'`.
  if (const auto text = string_literal(c.left)) {
    if (const auto slot = resolve_scan_column(lowering, c.right)) {
      return ScanPredicate{
          ScanPredicate::ColumnText{text_op_of(mirrored(c.op)), *slot, std::string(*text)}};
    }
  }
  return generic_compare(lowering, whole, c);
}

// Has no half-lowered form: unless the operand is a slot and the pattern a string literal, the
// entire test falls back, even when one side alone could be lowered. The sides are not
// interchangeable, so no mirrored form is tried.
ScanPredicate lower_text_test(ScanLowering& lowering, const Predicate& whole,
                              const Expression& operand, const Expression& pattern, TextOp op) {
  if (const auto text = string_literal(pattern)) {
    if (const auto slot = resolve_scan_column(lowering, operand)) {
      return ScanPredicate{ScanPredicate::ColumnText{op, *slot, std::string(*text)}};
    }
  }
  return fallback(whole);
}

// The members of a set of at most eight texts and nothing else (the size from which sets carry
// an index); none otherwise.
std::optional<std::vector<std::string>> text_members(const MembershipSet& set) {
  if (set.values.empty() || set.values.size() > 8 || set.index) return std::nullopt;
  std::vector<std::string> texts;
  for (const Value& member : set.values) {
    // One member of another kind rejects the whole list: `['a', 1]` gives none, and the caller
    // then keeps the plain `InLiteralSet`.
    if (member.kind() != ValueKind::String) return std::nullopt;
    texts.emplace_back(member.as_string());
  }
  return texts;
}

// Declared ahead because `has_fallback_here` recurses through it, so that each nested level passes
// through `maybe_grow` again.
bool has_fallback(const ScanExpr& e);

static bool has_fallback_here(const ScanExpr& e) {
  return std::visit(
      [](const auto& k) -> bool {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, ScanExpr::Fallback>) {
          return true;
        } else if constexpr (std::is_same_v<T, ScanExpr::Infix>) {
          return has_fallback(*k.left) || has_fallback(*k.right);
        } else if constexpr (std::is_same_v<T, ScanExpr::Negate>) {
          return has_fallback(*k.operand);
        } else if constexpr (std::is_same_v<T, ScanExpr::Case>) {
          // Conditions are predicates, so the walk crosses into `scan_predicate_is_lowered`, which
          // comes back here for the expressions inside them. A condition may hold a fallback below
          // its root, since lowering checks the root alone.
          for (const auto& condition : k.conditions) {
            if (!scan_predicate_is_lowered(*condition)) return true;
          }
          for (const auto& result : k.results) {
            if (has_fallback(*result)) return true;
          }
          // A missing ELSE counts as lowered, because it reads as Null without any evaluation.
          return k.otherwise && has_fallback(*k.otherwise);
        } else {
          // `SplitPiece` and `SplitCount` count as lowered although they carry `whole`. A true
          // answer from `scan_expr_is_lowered` therefore does not mean that the general evaluator
          // is never called: a cell that is no text still goes there.
          return false;
        }
      },
      e.kind);
}

bool has_fallback(const ScanExpr& e) {
  return maybe_grow([&] { return has_fallback_here(e); });
}

// A searched CASE whose conditions all lower to something other than a whole fallback; a simple
// CASE (with an operand) and anything else stay with the general evaluator.
ScanExpr lower_searched_case(ScanLowering& lowering, const Expression& whole,
                             const Expression::Case& c) {
  if (c.operand) return fallback(whole);
  ScanExpr::Case lowered;
  for (const CaseWhen& when : c.when_clauses) {
    // A WHEN that holds no predicate gives null here, and then the CASE as a whole is left to the
    // general evaluator.
    const Predicate* condition = when.condition.predicate();
    if (condition == nullptr) return fallback(whole);
    // A `shared_ptr` is used because `ScanPredicate` is still an incomplete type where
    // `ScanExpr::Case` is defined, and it needs the full type only here, where the object is made.
    auto predicate = std::make_shared<ScanPredicate>(lower_scan_predicate(lowering, *condition));
    // Looks at the root only: `n.a = 1 AND f(n.b) = 2` lowers to an `And` with a fallback on its
    // right and is accepted. Names appended before a rejection stay in the slot list, which leaves
    // the other slot numbers unchanged.
    if (std::holds_alternative<ScanPredicate::Fallback>(predicate->kind)) return fallback(whole);
    lowered.conditions.push_back(std::move(predicate));
    // Pushed in the same pass as its condition, so both vectors keep equal length and matching
    // indexes. A result may itself be a fallback without spoiling the CASE.
    lowered.results.push_back(std::make_unique<ScanExpr>(lower_scan_expr(lowering, when.result)));
  }
  if (c.else_expr) {
    lowered.otherwise = std::make_unique<ScanExpr>(lower_scan_expr(lowering, **c.else_expr));
  }
  return ScanExpr{std::move(lowered)};
}

// `split(n.p, 'delimiter')[index]` as a `SplitPiece`; none for any other form.
std::optional<ScanExpr> lower_split_piece(ScanLowering& lowering, const Expression& whole,
                                          const Expression::IndexAccess& access) {
  // The index must already be an integer literal node; a minus sign still standing as a `Negate`
  // around the literal does not match, and the expression falls back.
  const auto* index = access.index->as<Expression::Literal>();
  if (index == nullptr || index->value.kind() != ValueKind::Int64) return std::nullopt;
  const auto* call = access.expr->as<Expression::FunctionCall>();
  if (call == nullptr || call->name != "split" || call->distinct || call->args.size() != 2) {
    return std::nullopt;
  }
  const auto delimiter = string_literal(call->args[1]);
  if (!delimiter || delimiter->empty()) return std::nullopt;
  // Resolved after all other tests, because it may append a name to the slot list; a form rejected
  // earlier leaves the list untouched.
  const auto slot = resolve_scan_column(lowering, call->args[0]);
  if (!slot) return std::nullopt;
  return ScanExpr{
      ScanExpr::SplitPiece{*slot, std::string(*delimiter), index->value.as_int64(), &whole}};
}

// The test of a comprehension's WHERE on its variable: `x <op> 'text'` (either side), or
// `x STARTS WITH / ENDS WITH / CONTAINS 'text'`; none for any other form.
std::optional<std::pair<TextOp, std::string_view>> part_test(const Predicate& filter,
                                                             std::string_view variable) {
  const auto is_variable = [&](const Expression& e) {
    const auto* v = e.as<Expression::Variable>();
    return v != nullptr && v->name == variable;
  };
  using P = Predicate;
  if (const auto* c = filter.as<P::Comparison>()) {
    // A regex test on the part has no `TextOp`, so the entire count stays with the general
    // evaluator.
    if (c->op == ComparisonOp::RegexMatch) return std::nullopt;
    if (is_variable(c->left)) {
      if (const auto text = string_literal(c->right)) return std::pair{text_op_of(c->op), *text};
    }
    // The variable on the right needs the mirrored operator: `'b' <= x` is returned as
    // `GreaterThanEq` with `b`. The text is a view into the filter's literal, which the caller
    // copies.
    if (is_variable(c->right)) {
      if (const auto text = string_literal(c->left)) {
        return std::pair{text_op_of(mirrored(c->op)), *text};
      }
    }
    return std::nullopt;
  }
  const auto text_test = [&](const Expression& operand, const Expression& pattern,
                             TextOp op) -> std::optional<std::pair<TextOp, std::string_view>> {
    if (!is_variable(operand)) return std::nullopt;
    if (const auto text = string_literal(pattern)) return std::pair{op, *text};
    return std::nullopt;
  };
  if (const auto* x = filter.as<P::StartsWith>()) {
    return text_test(x->expr, x->pattern, TextOp::StartsWith);
  }
  if (const auto* x = filter.as<P::EndsWith>()) {
    return text_test(x->expr, x->pattern, TextOp::EndsWith);
  }
  if (const auto* x = filter.as<P::Contains>()) {
    return text_test(x->expr, x->pattern, TextOp::Contains);
  }
  return std::nullopt;
}

// `size([x IN split(n.p, 'delimiter') WHERE test])` as a `SplitCount`; none for any other form.
std::optional<ScanExpr> lower_split_count(ScanLowering& lowering, const Expression& whole,
                                          const Expression::FunctionCall& size) {
  if (size.name != "size" || size.distinct || size.args.size() != 1) return std::nullopt;
  const auto* comprehension = size.args[0].as<Expression::ListComprehension>();
  // A comprehension with a projection is refused, as `SplitCount` has no place for it and the
  // projection would go unevaluated.
  if (comprehension == nullptr || comprehension->map_expr) return std::nullopt;
  const auto* split = comprehension->list_expr->as<Expression::FunctionCall>();
  if (split == nullptr || split->name != "split" || split->distinct || split->args.size() != 2) {
    return std::nullopt;
  }
  const auto delimiter = string_literal(split->args[1]);
  if (!delimiter || delimiter->empty()) return std::nullopt;
  ScanExpr::SplitCount count;
  count.delimiter = std::string(*delimiter);
  count.whole = &whole;
  // Without a WHERE `op` stays empty and every part counts. For `size([x IN split(n.p, ',') WHERE
  // x STARTS WITH 'a'])` the result holds delimiter `,`, op `StartsWith` and text `a`. A filter
  // that is present but not understood must reject the form, or parts it excludes would be
  // counted.
  if (comprehension->filter) {
    const auto test = part_test(**comprehension->filter, comprehension->variable);
    if (!test) return std::nullopt;
    count.op = test->first;
    count.text = std::string(test->second);
  }
  // Comes last for the same reason as in `lower_split_piece`: no slot is added for a form that is
  // then refused.
  const auto slot = resolve_scan_column(lowering, split->args[0]);
  if (!slot) return std::nullopt;
  count.slot = *slot;
  return ScanExpr{std::move(count)};
}

}  // namespace

// Finds the property by its exact spelling or appends it, so equal names share a slot. Starting
// from an empty list, `n.age`, `n.name`, `n.age` give 0, 1, 0. Existing entries must never be
// removed or reordered, because lowered forms store these positions.
std::optional<std::uint32_t> resolve_scan_column(ScanLowering& lowering,
                                                 const Expression& expression) {
  if (!lowering.enabled) return std::nullopt;
  const auto* access = expression.as<Expression::PropertyAccess>();
  if (access == nullptr || access->variable != lowering.node_variable) return std::nullopt;
  auto& names = lowering.slot_names;
  const auto it = std::find(names.begin(), names.end(), access->property);
  if (it != names.end()) return static_cast<std::uint32_t>(it - names.begin());
  names.push_back(access->property);
  return static_cast<std::uint32_t>(names.size() - 1);
}

// Lowers left before right, which fixes the order in which new slots are numbered. `n.a + f(n.b)`
// stays an `Infix` with a fallback on its right, while `f(n.a) + f(n.b)` becomes one fallback over
// `whole`, evaluated in a single call.
ScanExpr lower_scan_binary(ScanLowering& lowering, ScanInfixOp op, const Expression& left,
                           const Expression& right, const Expression& whole) {
  ScanExpr l = lower_scan_expr(lowering, left);
  ScanExpr r = lower_scan_expr(lowering, right);
  if (is_fallback(l) && is_fallback(r)) return fallback(whole);
  return ScanExpr{ScanExpr::Infix{op, std::make_unique<ScanExpr>(std::move(l)),
                                  std::make_unique<ScanExpr>(std::move(r))}};
}

static ScanExpr lower_scan_expr_here(ScanLowering& lowering, const Expression& e) {
  if (const auto slot = resolve_scan_column(lowering, e)) return ScanExpr{ScanExpr::Column{*slot}};
  // With lowering disabled even a literal becomes a fallback, so no scan form but `Fallback` can
  // come out and the slot list stays as it was.
  if (!lowering.enabled) return fallback(e);
  using E = Expression;
  if (const auto* literal = e.as<E::Literal>()) return ScanExpr{ScanExpr::Literal{literal->value}};
  if (const auto* x = e.as<E::Add>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Add, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Subtract>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Subtract, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Multiply>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Multiply, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Divide>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Divide, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Modulo>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Modulo, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Concat>()) {
    return lower_scan_binary(lowering, ScanInfixOp::Concat, *x->left, *x->right, e);
  }
  if (const auto* x = e.as<E::Negate>()) {
    ScanExpr operand = lower_scan_expr(lowering, *x->operand);
    // With its only operand unlowered, a `Negate` node would save nothing, so the negation goes to
    // the general evaluator together with its operand.
    if (is_fallback(operand)) return fallback(e);
    return ScanExpr{ScanExpr::Negate{std::make_unique<ScanExpr>(std::move(operand))}};
  }
  if (const auto* x = e.as<E::Case>()) return lower_searched_case(lowering, e, *x);
  // An index access or call that is not one of the split shapes drops through to the final
  // fallback, with the whole expression kept intact.
  if (const auto* x = e.as<E::IndexAccess>()) {
    if (auto piece = lower_split_piece(lowering, e, *x)) return std::move(*piece);
  }
  if (const auto* x = e.as<E::FunctionCall>()) {
    if (auto count = lower_split_count(lowering, e, *x)) return std::move(*count);
  }
  return fallback(e);
}

// Recursive lowering has to call this wrapper rather than the `_here` function, so that deeply
// nested expressions pass through `maybe_grow` at every level.
ScanExpr lower_scan_expr(ScanLowering& lowering, const Expression& e) {
  return maybe_grow([&] { return lower_scan_expr_here(lowering, e); });
}

static ScanPredicate lower_scan_predicate_here(ScanLowering& lowering, const Predicate& p) {
  if (!lowering.enabled) return fallback(p);
  using P = Predicate;
  if (const auto* c = p.as<P::Comparison>()) return lower_comparison(lowering, p, *c);
  // Each side falls back on its own, so one unlowerable test does not drag its sibling along. The
  // connective stays even when both sides are fallbacks, unlike `generic_compare`; `Or`, `Xor` and
  // `Not` below follow the same rule.
  if (const auto* x = p.as<P::And>()) {
    auto left = lower_scan_predicate(lowering, *x->left);
    auto right = lower_scan_predicate(lowering, *x->right);
    return ScanPredicate{ScanPredicate::And{std::make_unique<ScanPredicate>(std::move(left)),
                                            std::make_unique<ScanPredicate>(std::move(right))}};
  }
  if (const auto* x = p.as<P::Or>()) {
    auto left = lower_scan_predicate(lowering, *x->left);
    auto right = lower_scan_predicate(lowering, *x->right);
    return ScanPredicate{ScanPredicate::Or{std::make_unique<ScanPredicate>(std::move(left)),
                                           std::make_unique<ScanPredicate>(std::move(right))}};
  }
  if (const auto* x = p.as<P::Xor>()) {
    auto left = lower_scan_predicate(lowering, *x->left);
    auto right = lower_scan_predicate(lowering, *x->right);
    return ScanPredicate{ScanPredicate::Xor{std::make_unique<ScanPredicate>(std::move(left)),
                                            std::make_unique<ScanPredicate>(std::move(right))}};
  }
  if (const auto* x = p.as<P::Not>()) {
    auto operand = lower_scan_predicate(lowering, *x->operand);
    return ScanPredicate{ScanPredicate::Not{std::make_unique<ScanPredicate>(std::move(operand))}};
  }
  if (const auto* x = p.as<P::IsNull>()) {
    // A null test depends on one operand alone, so a fallback there makes the entire predicate a
    // fallback.
    ScanExpr operand = lower_scan_expr(lowering, x->operand);
    if (is_fallback(operand)) return fallback(p);
    return ScanPredicate{ScanPredicate::IsNull{std::move(operand)}};
  }
  if (const auto* x = p.as<P::IsNotNull>()) {
    ScanExpr operand = lower_scan_expr(lowering, x->operand);
    if (is_fallback(operand)) return fallback(p);
    return ScanPredicate{ScanPredicate::IsNotNull{std::move(operand)}};
  }
  if (const auto* x = p.as<P::InLiteralSet>()) {
    ScanExpr operand = lower_scan_expr(lowering, x->expr);
    if (is_fallback(operand)) return fallback(p);
    // Points at the set inside the predicate tree instead of copying it, so that tree must not
    // move while the lowered form is in use.
    ScanPredicate::InLiteralSet in{std::move(operand), &x->values};
    // The text list serves a bare column only. For `n.a + n.b IN ['x', 'y']` the operand is an
    // `Infix`, and the plain set form below is used.
    if (auto texts = text_members(x->values)) {
      if (const auto* column = std::get_if<ScanExpr::Column>(&in.operand.kind)) {
        // Copied out first because `column` points into `in`, which the next line moves from.
        const std::uint32_t slot = column->slot;
        return ScanPredicate{ScanPredicate::ColumnTextIn{slot, std::move(*texts), std::move(in)}};
      }
    }
    return ScanPredicate{std::move(in)};
  }
  if (const auto* x = p.as<P::StartsWith>()) {
    return lower_text_test(lowering, p, x->expr, x->pattern, TextOp::StartsWith);
  }
  if (const auto* x = p.as<P::EndsWith>()) {
    return lower_text_test(lowering, p, x->expr, x->pattern, TextOp::EndsWith);
  }
  if (const auto* x = p.as<P::Contains>()) {
    return lower_text_test(lowering, p, x->expr, x->pattern, TextOp::Contains);
  }
  // Reached by each predicate kind without a branch above; the general evaluator then sees it
  // whole.
  return fallback(p);
}

ScanPredicate lower_scan_predicate(ScanLowering& lowering, const Predicate& p) {
  return maybe_grow([&] { return lower_scan_predicate_here(lowering, p); });
}

bool scan_expr_is_lowered(const ScanExpr& expr) { return !has_fallback(expr); }

static bool scan_predicate_is_lowered_here(const ScanPredicate& predicate) {
  return std::visit(
      [](const auto& k) -> bool {
        using T = std::decay_t<decltype(k)>;
        using SP = ScanPredicate;
        if constexpr (std::is_same_v<T, SP::And> || std::is_same_v<T, SP::Or> ||
                      std::is_same_v<T, SP::Xor>) {
          return scan_predicate_is_lowered(*k.left) && scan_predicate_is_lowered(*k.right);
        } else if constexpr (std::is_same_v<T, SP::Not>) {
          return scan_predicate_is_lowered(*k.operand);
        } else if constexpr (std::is_same_v<T, SP::Compare>) {
          // A comparison is kept when just one side lowered, so both sides have to be searched
          // here.
          return !has_fallback(k.left) && !has_fallback(k.right);
        } else if constexpr (std::is_same_v<T, SP::IsNull> || std::is_same_v<T, SP::IsNotNull> ||
                             std::is_same_v<T, SP::InLiteralSet>) {
          return !has_fallback(k.operand);
        } else if constexpr (std::is_same_v<T, SP::Fallback>) {
          return false;
        } else {
          // The column forms for text, regex and text lists hold slots and constants. The `others`
          // operand of a `ColumnTextIn` needs no visit, since lowering builds that form only
          // around a `Column`.
          return true;
        }
      },
      predicate.kind);
}

bool scan_predicate_is_lowered(const ScanPredicate& predicate) {
  return maybe_grow([&] { return scan_predicate_is_lowered_here(predicate); });
}

// Dereferences `ontology` without a test, so the graph must have one set, even if its class list
// is empty.
bool scan_lowering_allowed_with_disk_reads(const DirGraph& graph) {
  return graph.declarations.ontology->classes.empty() && graph.declarations.spatial_configs.empty();
}

// Adds the backend test to the two conditions above; a condition added to one function belongs in
// the other too, as they are written out separately.
bool scan_lowering_allowed(const DirGraph& graph) {
  return backend_disk_graph(graph.backend) == nullptr &&
         graph.declarations.ontology->classes.empty() && graph.declarations.spatial_configs.empty();
}

}  // namespace tarnel::engine::cypher::scan_eval
