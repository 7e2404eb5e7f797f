/*
 * Splits a condition into one spatial test and the residual that must still hold, then judges rows
 * by that test. Recognition is a search template given a shape function that accepts or refuses a
 * single predicate; on the way back up an AND chain it gathers the other operands into the
 * residual. The row tests do not look at the residual, so the caller has to evaluate it on the
 * rows that pass. The batch form calls the single-row form for each row, which keeps their answers
 * the same.
 */
#include "engine/graph/cypher/exec/where/where_fast_paths.h"

#include <utility>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/exec/expression/node_geometry.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/geometry/geodesic.h"
#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/values/numeric_conversions.h"

namespace tarnel::engine::cypher {
namespace {

// Int64 is converted to double, which can round values beyond 2^53. Other kinds, numeric strings
// included, do not count as numbers here.
std::optional<double> literal_number(const Expression& e) {
  const auto* literal = e.as<Expression::Literal>();
  if (literal == nullptr) return std::nullopt;
  if (literal->value.kind() == ValueKind::Int64) {
    return static_cast<double>(literal->value.as_int64());
  }
  if (literal->value.kind() == ValueKind::Float64) return literal->value.as_float64();
  return std::nullopt;
}

// A call with another argument count is treated as no match rather than an error, which leaves it
// to the evaluator.
const Expression::FunctionCall* call_named(const Expression& e, std::string_view name,
                                           std::size_t arity) {
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != name || call->args.size() != arity) return nullptr;
  return call;
}

// A point literal or point() of two number literals.
std::optional<Point> constant_point(const Expression& e) {
  if (const auto* literal = e.as<Expression::Literal>()) {
    if (literal->value.kind() == ValueKind::Point) return literal->value.as_point();
    return std::nullopt;
  }
  const auto* call = call_named(e, "point", 2);
  if (call == nullptr) return std::nullopt;
  const auto lat = literal_number(call->args[0]);
  const auto lon = literal_number(call->args[1]);
  if (!lat || !lon) return std::nullopt;
  return Point{*lat, *lon};
}

bool is_false_literal(const Expression& e) {
  const auto* literal = e.as<Expression::Literal>();
  return literal != nullptr && literal->value.kind() == ValueKind::Boolean &&
         !literal->value.as_boolean();
}

// The tree matched is `contains(v, item) <> false`, with the literal on the right. Another
// spelling, such as `contains(v, item) = true`, is not recognised and stays with the evaluator.
std::optional<ContainsFastPath> contains_shape(const Predicate& p) {
  const auto* c = p.as<Predicate::Comparison>();
  if (c == nullptr || c->op != ComparisonOp::NotEquals || !is_false_literal(c->right)) {
    return std::nullopt;
  }
  const auto* call = call_named(c->left, "contains", 2);
  if (call == nullptr) return std::nullopt;
  const auto* container = call->args[0].as<Expression::Variable>();
  if (container == nullptr) return std::nullopt;
  // Starts un-negated; the search flips the flag for each NOT it climbs back through.
  ContainsFastPath path{container->name, std::nullopt, std::nullopt, false};
  if (const auto* item = call->args[1].as<Expression::Variable>()) {
    path.item = item->name;
  } else if (auto point = constant_point(call->args[1])) {
    path.point = *point;
  } else {
    return std::nullopt;
  }
  return path;
}

// A shape and what is left of the condition around it. A result whose second part is empty means
// the shape was everything that was searched.
template <class Path>
using Found = std::optional<std::pair<Path, std::optional<Predicate>>>;

// `and_partner` joined to an inner residual.
std::optional<Predicate> joined(std::optional<Predicate> inner, const Predicate& partner) {
  // The partner is appended after the inner residual, so `a AND (S AND b)`, with S the shape,
  // leaves `b AND a`.
  if (!inner) return partner;
  return Predicate(Predicate::And{std::move(*inner), partner});
}

template <class Path, class Shape>
Found<Path> search(const Predicate& p, Shape shape, bool through_not);

// One level deeper: a nesting as deep as the parser allows continues on a fresh stack segment.
template <class Path, class Shape>
Found<Path> search_deeper(const Predicate& p, Shape shape, bool through_not) {
  return maybe_grow([&] { return search<Path>(p, shape, through_not); });
}

template <class Path, class Shape>
Found<Path> search(const Predicate& p, Shape shape, bool through_not) {
  // OR is not descended below: a row that fails the shape could still pass through the other
  // branch.
  if (auto path = shape(p)) return std::pair{std::move(*path), std::optional<Predicate>()};
  if (const auto* n = p.as<Predicate::Not>(); n != nullptr && through_not) {
    auto inner = search_deeper<Path>(*n->operand, shape, through_not);
    // A residual under NOT rules the shape out, because `NOT (S AND r)` is not the same as `(NOT
    // S) AND r`. Without one the flag flips at each level, so `NOT NOT contains(v, w)` ends
    // un-negated.
    if (inner && !inner->second) {
      inner->first.negated = !inner->first.negated;
      return inner;
    }
    return std::nullopt;
  }
  if (const auto* a = p.as<Predicate::And>()) {
    if (auto left = search_deeper<Path>(*a->left, shape, through_not)) {
      return std::pair{std::move(left->first), joined(std::move(left->second), *a->right)};
    }
    if (auto right = search_deeper<Path>(*a->right, shape, through_not)) {
      return std::pair{std::move(right->first), joined(std::move(right->second), *a->left)};
    }
  }
  return std::nullopt;
}

const Expression::PropertyAccess* property(const Expression& e) {
  return e.as<Expression::PropertyAccess>();
}

// The call's node variable, coordinate properties and centre.
std::optional<DistanceFastPath> distance_call(const Expression& e) {
  const auto* call = e.as<Expression::FunctionCall>();
  if (call == nullptr || call->name != "distance") return std::nullopt;
  const Expression::PropertyAccess* lat = nullptr;
  const Expression::PropertyAccess* lon = nullptr;
  std::optional<Point> centre;
  // The argument order is fixed: properties first, constant centre last. A call with the constant
  // first leaves `lat` and `lon` null and is refused by the check after these branches.
  if (call->args.size() == 4) {
    lat = property(call->args[0]);
    lon = property(call->args[1]);
    const auto clat = literal_number(call->args[2]);
    const auto clon = literal_number(call->args[3]);
    if (clat && clon) centre = Point{*clat, *clon};
  } else if (call->args.size() == 2) {
    if (const auto* p = call_named(call->args[0], "point", 2)) {
      lat = property(p->args[0]);
      lon = property(p->args[1]);
    }
    centre = constant_point(call->args[1]);
  }
  // Both coordinates must come from one variable, since the path stores a single name;
  // `distance(point(a.lat, b.lon), point(1, 2))` is left to the evaluator.
  if (lat == nullptr || lon == nullptr || !centre || lat->variable != lon->variable) {
    return std::nullopt;
  }
  // The threshold and the inclusive flag are placeholders that distance_shape overwrites, because
  // the call alone does not know its comparison.
  return DistanceFastPath{lat->variable, lat->property, lon->property, *centre, 0.0, false};
}

std::optional<DistanceFastPath> distance_shape(const Predicate& p) {
  const auto* c = p.as<Predicate::Comparison>();
  if (c == nullptr) return std::nullopt;
  const bool below = c->op == ComparisonOp::LessThan || c->op == ComparisonOp::LessThanEq;
  const bool above = c->op == ComparisonOp::GreaterThan || c->op == ComparisonOp::GreaterThanEq;
  if (!below && !above) return std::nullopt;
  // Puts the call on the smaller side of the comparison. `distance(...) < 5` and `5 >
  // distance(...)` both give call and limit 5, while `distance(...) > 5` puts the call where a
  // number literal is needed and is refused.
  const Expression& call = below ? c->left : c->right;
  const Expression& limit = below ? c->right : c->left;
  const auto threshold = literal_number(limit);
  if (!threshold) return std::nullopt;
  auto path = distance_call(call);
  if (!path) return std::nullopt;
  path->threshold = *threshold;
  path->inclusive = c->op == ComparisonOp::LessThanEq || c->op == ComparisonOp::GreaterThanEq;
  return path;
}

// The distance shape has no negation; the search never looks through NOT for it.
struct Unnegatable : DistanceFastPath {
  // The search template flips this member for whatever path type it is given, so it must exist for
  // the code to compile; with `through_not` false that branch is not entered.
  bool negated = false;
};

// None drops the row; otherwise whether the containment holds, before negation.
Result<std::optional<bool>, EngineError> contained(const CypherExecutor& executor,
                                                   const ContainsFastPath& path,
                                                   const ResultRow& row) {
  const std::uint32_t* node = row.node_binding(path.variable);
  // None rather than false, because a false would become a pass once negated.
  if (node == nullptr) return std::nullopt;
  TARNEL_TRY(const auto record, node_geometry_cached(executor, *node));
  if (!record->has_spatial_data || !record->geometry) return std::nullopt;
  const SpatialShape& shape = *record->geometry;
  const auto point_in = [&](double x, double y) {
    // The rectangle is a quick refusal ahead of the exact test; a shape without bounds goes
    // straight to the exact one.
    if (shape.bounds && rect_excludes_point(*shape.bounds, x, y)) return false;
    return spatial_contains_point(*shape.geometry, x, y);
  };
  // Points hold latitude and longitude, but the geometry test takes x then y, so longitude goes
  // first: `point(52, 13)` is tested as x 13, y 52.
  if (path.point) return point_in(path.point->lon, path.point->lat);
  // Dereferencing `item` relies on recognition having set either `point` or `item`, so a path
  // built by hand must keep to that.
  const std::uint32_t* other = row.node_binding(*path.item);
  if (other == nullptr) return std::nullopt;
  TARNEL_TRY(const auto item, node_geometry_cached(executor, *other));
  if (!item->has_spatial_data) return std::nullopt;
  if (item->location) return point_in(item->location->x, item->location->y);
  if (!item->geometry) return std::nullopt;
  // A geometry inside the container has its rectangle inside the container's, so a rectangle that
  // sticks out settles the answer. If either rectangle is missing, the exact test decides.
  if (shape.bounds && item->geometry->bounds &&
      !rect_within(*item->geometry->bounds, *shape.bounds)) {
    return false;
  }
  return spatial_contains_geometry(*shape.geometry, *item->geometry->geometry);
}

Result<bool, EngineError> within_distance(const CypherExecutor& executor,
                                          const DistanceFastPath& path, const ResultRow& row) {
  if (row.node_binding(path.variable) == nullptr) return false;
  TARNEL_TRY(const Value lat,
             evaluate_property_access(executor, path.variable, path.latitude, row));
  TARNEL_TRY(const Value lon,
             evaluate_property_access(executor, path.variable, path.longitude, row));
  const auto y = number_of(lat);
  const auto x = number_of(lon);
  if (!y || !x) return false;
  const double d = geodesic_distance(*y, *x, path.centre.lat, path.centre.lon);
  // A NaN distance or threshold fails both comparisons, so the row is dropped.
  return d < path.threshold || (path.inclusive && d == path.threshold);
}

}  // namespace

std::optional<SpatialFastPath> recognise_spatial_fast_path(const Predicate& condition) {
  if (auto found = search<ContainsFastPath>(condition, &contains_shape, true)) {
    return SpatialFastPath{std::move(found->first), std::move(found->second)};
  }
  const auto shape = [](const Predicate& p) -> std::optional<Unnegatable> {
    auto path = distance_shape(p);
    if (!path) return std::nullopt;
    return Unnegatable{std::move(*path)};
  };
  if (auto found = search<Unnegatable>(condition, shape, false)) {
    // The cast strips the wrapper and its flag, as the variant holds the plain distance path.
    return SpatialFastPath{DistanceFastPath(std::move(found->first)), std::move(found->second)};
  }
  return std::nullopt;
}

Result<bool, EngineError> spatial_fast_path_keeps(const CypherExecutor& executor,
                                                  const SpatialFastPath& path,
                                                  const ResultRow& row) {
  if (const auto* contains = std::get_if<ContainsFastPath>(&path.test)) {
    TARNEL_TRY(const std::optional<bool> inside, contained(executor, *contains, row));
    // An empty result drops the row whatever the negation. Otherwise the row stays when the two
    // flags differ: not inside with `negated` set passes, inside with it set does not.
    return inside && *inside != contains->negated;
  }
  return within_distance(executor, std::get<DistanceFastPath>(path.test), row);
}

Status<EngineError> apply_spatial_fast_path(const CypherExecutor& executor,
                                            const SpatialFastPath& path,
                                            std::vector<ResultRow>& rows) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // An error returns before the resize, when some slots may already be moved from, so the caller
    // must discard the vector, as execute_where does with its batch.
    TARNEL_TRY(const bool keep, spatial_fast_path_keeps(executor, path, rows[i]));
    if (!keep) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return {};
}

}  // namespace tarnel::engine::cypher
