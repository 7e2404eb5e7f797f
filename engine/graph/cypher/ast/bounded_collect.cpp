/*
 * Matches a sliced collect call from the outside in: slice, call, then bounds, the first failed
 * test ending in nullopt. The result's call pointer borrows from the given expression, which must
 * outlive it.
 */
#include "engine/graph/cypher/ast/bounded_collect.h"

#include <algorithm>
#include <string_view>

namespace tarnel::engine::cypher {
namespace bounded_collect_detail {
namespace {

std::optional<std::uint64_t> literal_bound(const Expression& bound) {
  const auto* literal = bound.as<Expression::Literal>();
  if (literal == nullptr || literal->value.kind() != ValueKind::Int64) return std::nullopt;
  const std::int64_t value = literal->value.as_int64();
  if (value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

bool names_collect(std::string_view name) {
  constexpr std::string_view kCollect = "collect";
  // The lengths must agree too, so collects fails while COLLECT matches; only ASCII letters fold,
  // whatever the locale.
  return std::equal(name.begin(), name.end(), kCollect.begin(), kCollect.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace
}  // namespace bounded_collect_detail

std::optional<BoundedCollect> bounded_collect_of(const Expression& expression) {
  using bounded_collect_detail::literal_bound;
  using bounded_collect_detail::names_collect;
  const auto* slice = expression.as<Expression::ListSlice>();
  if (slice == nullptr || !slice->end) return std::nullopt;
  const auto* call = slice->expr->as<Expression::FunctionCall>();
  // The size test runs before front(), which is undefined on an empty argument list.
  if (call == nullptr || !names_collect(call->name) || call->distinct || call->args.size() != 1 ||
      call->args.front().is<Expression::Star>()) {
    return std::nullopt;
  }
  BoundedCollect out;
  out.call = call;
  if (slice->start) {
    const std::optional<std::uint64_t> start = literal_bound(**slice->start);
    if (!start) return std::nullopt;
    out.start = *start;
  }
  // The bounds are not compared with each other: [5..2] comes back as start 5, end 2.
  const std::optional<std::uint64_t> end = literal_bound(**slice->end);
  if (!end) return std::nullopt;
  out.end = *end;
  return out;
}

}  // namespace tarnel::engine::cypher
