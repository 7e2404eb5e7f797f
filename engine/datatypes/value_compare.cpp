/*
 * Compares two engine values under several relations that share one set of helpers. Values without
 * nested content are settled by head comparisons of their own fields; containers are walked with
 * one ValueWalker per side, both advanced together, and the first difference decides. Two tables
 * indexed by kind settle pairs of unlike kinds, one for the structural order and one for the total
 * order. The total order falls back to the structural one for properties of nodes, relationships
 * and paths. The order for property conditions uses no walker and answers unordered for pairs it
 * has no rule for. State lives only inside one call.
 */
#include "engine/datatypes/value_compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/datatypes/date_parse.h"
#include "engine/datatypes/equal_map_pairs.h"
#include "engine/datatypes/value_walker.h"

namespace tarnel::engine {

namespace {

// Indexed by the numeric value of `ValueKind`, so the entries must stay in the order of the
// enumeration. All ranks are distinct: if two kinds shared one, `value_cmp` would call values of
// different kinds equal, which `value_eq` denies.
constexpr std::array<int, kValueKindCount> kRank = {
    2,   // UniqueId
    3,   // Int64
    4,   // Float64
    5,   // String
    1,   // Boolean
    6,   // DateTime
    8,   // Point
    0,   // Null
    9,   // NodeRef
    7,   // Duration
    12,  // Node
    13,  // Relationship
    14,  // Path
    10,  // List
    11,  // Map
    15,  // Timestamp
};

// Classes of the total order, indexed by tag.
constexpr std::array<int, kValueKindCount> kTotalClass = {11, 11, 11, 9, 10, 6, 8, 12,
                                                          2,  7,  1,  3, 5,  4, 0, 6};

// Kinds whose content a walker must visit. For the other kinds `head_eq` and `head_cmp` give the
// complete answer.
bool is_container_kind(ValueKind k) {
  return k == ValueKind::List || k == ValueKind::Map || k == ValueKind::Node ||
         k == ValueKind::Relationship || k == ValueKind::Path;
}

// NaN must equal itself here, otherwise a NaN key could never be found again in a hash table.
bool float_eq(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// NaN above every other double and equal to NaN; -0.0 equal to 0.0.
std::strong_ordering float_total(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  // NaN has to be settled first: both `<` and `>` are false for it, so the tests below would fall
  // through and report it equal to any number.
  if (na || nb)
    return na == nb ? std::strong_ordering::equal
                    : (na ? std::strong_ordering::greater : std::strong_ordering::less);
  if (a < b) return std::strong_ordering::less;
  if (a > b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

// The bytes compare as unsigned values and a prefix is less than the longer text: "Z" < "a" and
// "ab" < "abc".
std::strong_ordering text_cmp(std::string_view a, std::string_view b) { return a <=> b; }

bool labels_eq(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a == b;
}

// The first differing label decides, and the count only matters when one list is a prefix of the
// other: {"A", "C"} is above {"A", "B", "D"}, while {"A"} is below {"A", "B"}. Labels compare in
// stored order, so the same labels in another order are different.
std::strong_ordering labels_cmp(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = text_cmp(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

// The property count belongs to the head so that unequal sizes fail at once; the properties
// themselves are left to the walk.
bool node_head_eq(const NodeValue& a, const NodeValue& b) {
  return a.id == b.id && labels_eq(a.labels, b.labels) &&
         a.properties.size() == b.properties.size();
}

bool rel_head_eq(const RelValue& a, const RelValue& b) {
  return a.id == b.id && a.start_id == b.start_id && a.end_id == b.end_id &&
         a.rel_type == b.rel_type && a.properties.size() == b.properties.size();
}

// Unlike `node_head_eq` this ignores the property count, because the order is decided by the first
// differing entry and not by size: {a: 1, b: 2} is below {b: 0} since "a" < "b". Equal therefore
// only means undecided so far.
std::strong_ordering node_head_cmp(const NodeValue& a, const NodeValue& b) {
  if (auto c = a.id <=> b.id; c != 0) return c;
  return labels_cmp(a.labels, b.labels);
}

std::strong_ordering rel_head_cmp(const RelValue& a, const RelValue& b) {
  if (auto c = a.id <=> b.id; c != 0) return c;
  if (auto c = a.start_id <=> b.start_id; c != 0) return c;
  if (auto c = a.end_id <=> b.end_id; c != 0) return c;
  return text_cmp(a.rel_type, b.rel_type);
}

// Equality of everything a value holds outside nested values; for containers the sizes, so
// that two walks stay in step while they are equal. Requires: same kind.
bool head_eq(const Value& a, const Value& b) {
  switch (a.kind()) {
    case ValueKind::UniqueId:
      return a.as_unique_id() == b.as_unique_id();
    case ValueKind::NodeRef:
      return a.as_node_ref() == b.as_node_ref();
    case ValueKind::Int64:
      return a.as_int64() == b.as_int64();
    case ValueKind::Float64:
      return float_eq(a.as_float64(), b.as_float64());
    case ValueKind::String:
      return a.as_string() == b.as_string();
    case ValueKind::Boolean:
      return a.as_boolean() == b.as_boolean();
    case ValueKind::DateTime:
      return a.as_date_time() == b.as_date_time();
    case ValueKind::Point:
      return float_eq(a.as_point().lat, b.as_point().lat) &&
             float_eq(a.as_point().lon, b.as_point().lon);
    case ValueKind::Null:
      return true;
    case ValueKind::Duration:
      return a.as_duration() == b.as_duration();
    case ValueKind::Timestamp:
      return a.as_timestamp() == b.as_timestamp();
    case ValueKind::List:
      return a.as_list().size() == b.as_list().size();
    case ValueKind::Map:
      return a.as_map().size() == b.as_map().size();
    case ValueKind::Node:
      return node_head_eq(a.as_node(), b.as_node());
    case ValueKind::Relationship:
      return rel_head_eq(a.as_relationship(), b.as_relationship());
    case ValueKind::Path:
      return a.as_path().nodes.size() == b.as_path().nodes.size() &&
             a.as_path().rels.size() == b.as_path().rels.size();
  }
  // Every declared kind returns inside the switch; this line only completes the function for the
  // language.
  return false;
}

// Properties held through one shared handle are equal without a walk.
const PropMap* properties_of(const Value& v) {
  // The pointer borrows from `v` and lives no longer than it does. A path yields null because its
  // records arrive as separate walk steps, each with its own properties.
  switch (v.kind()) {
    case ValueKind::Map:
      return &v.as_map();
    case ValueKind::Node:
      return &v.as_node().properties;
    case ValueKind::Relationship:
      return &v.as_relationship().properties;
    default:
      return nullptr;
  }
}

// The order of two values of one kind outside nested values. Requires: same kind.
std::strong_ordering head_cmp(const Value& a, const Value& b) {
  switch (a.kind()) {
    case ValueKind::UniqueId:
      return a.as_unique_id() <=> b.as_unique_id();
    case ValueKind::NodeRef:
      return a.as_node_ref() <=> b.as_node_ref();
    case ValueKind::Int64:
      return a.as_int64() <=> b.as_int64();
    case ValueKind::Float64:
      return float_total(a.as_float64(), b.as_float64());
    case ValueKind::String:
      return text_cmp(a.as_string(), b.as_string());
    case ValueKind::Boolean:
      return a.as_boolean() <=> b.as_boolean();
    case ValueKind::DateTime:
      return a.as_date_time() <=> b.as_date_time();
    case ValueKind::Point: {
      // Latitude decides first and longitude only breaks ties. `float_total` keeps the result a
      // total order even when a coordinate is NaN.
      auto c = float_total(a.as_point().lat, b.as_point().lat);
      return c != 0 ? c : float_total(a.as_point().lon, b.as_point().lon);
    }
    case ValueKind::Duration: {
      // Fields compare one by one with no conversion between units, so 1 month ranks above 0
      // months and 40 days.
      const Duration &x = a.as_duration(), &y = b.as_duration();
      if (auto c = x.months <=> y.months; c != 0) return c;
      if (auto c = x.days <=> y.days; c != 0) return c;
      return x.seconds <=> y.seconds;
    }
    case ValueKind::Timestamp: {
      const Timestamp &x = a.as_timestamp(), &y = b.as_timestamp();
      if (auto c = x.date <=> y.date; c != 0) return c;
      if (auto c = x.seconds_of_day <=> y.seconds_of_day; c != 0) return c;
      return x.nanoseconds <=> y.nanoseconds;
    }
    case ValueKind::Node:
      return node_head_cmp(a.as_node(), b.as_node());
    case ValueKind::Relationship:
      return rel_head_cmp(a.as_relationship(), b.as_relationship());
    // For the three container kinds equal means that the head holds nothing to order by. The
    // caller must go on to walk the contents; taking this result as final would make all lists
    // equal.
    case ValueKind::Null:
    case ValueKind::List:
    case ValueKind::Map:
    case ValueKind::Path:
      return std::strong_ordering::equal;
  }
  return std::strong_ordering::equal;
}

std::strong_ordering timestamp_cmp(const Timestamp& x, const Timestamp& y) {
  if (auto c = x.date <=> y.date; c != 0) return c;
  if (auto c = x.seconds_of_day <=> y.seconds_of_day; c != 0) return c;
  return x.nanoseconds <=> y.nanoseconds;
}

// Equivalent and unordered read the same from both sides, so they pass through unchanged.
std::partial_ordering reverse(std::partial_ordering o) {
  if (o == std::partial_ordering::less) return std::partial_ordering::greater;
  if (o == std::partial_ordering::greater) return std::partial_ordering::less;
  return o;
}

// The date stands for its own midnight: 2024-02-29 is equivalent to 2024-02-29T00:00:00 and less
// than 2024-02-29T13:45:00. On the same day it is never greater.
std::partial_ordering date_vs_timestamp(Date d, const Timestamp& ts) {
  if (auto c = d <=> ts.date; c != 0) return c;
  if (ts.seconds_of_day == 0 && ts.nanoseconds == 0) return std::partial_ordering::equivalent;
  return std::partial_ordering::less;
}

bool is_number(ValueKind k) {
  return k == ValueKind::UniqueId || k == ValueKind::Int64 || k == ValueKind::Float64;
}

// No integer is ever converted to a double, since that rounds above 2^53. With Int64
// 9007199254740993 on the left and Float64 9007199254740992.0 on the right, the helper reports the
// float as less, and the reversal makes the integer greater; a conversion would have called them
// equal.
std::partial_ordering number_compare(const Value& a, const Value& b) {
  auto ka = a.kind(), kb = b.kind();
  if (ka == ValueKind::Float64 && kb == ValueKind::Float64) {
    return a.as_float64() <=> b.as_float64();  // unordered when either is NaN
  }
  if (ka != ValueKind::Float64 && kb != ValueKind::Float64) {
    // Two integers: a UniqueId widens without sign, exactly.
    if (ka == ValueKind::UniqueId && kb == ValueKind::UniqueId) {
      return a.as_unique_id() <=> b.as_unique_id();
    }
    // Widening to a signed 64-bit integer keeps negative numbers below every UniqueId; an unsigned
    // comparison would turn -1 into a huge number.
    if (ka == ValueKind::UniqueId) return std::int64_t{a.as_unique_id()} <=> b.as_int64();
    if (kb == ValueKind::UniqueId) return a.as_int64() <=> std::int64_t{b.as_unique_id()};
    return a.as_int64() <=> b.as_int64();
  }
  // Float with integer: the order of the float relative to the integer, reversed when the float
  // is on the right.
  bool float_left = ka == ValueKind::Float64;
  const Value& f = float_left ? a : b;
  const Value& i = float_left ? b : a;
  double x = f.as_float64();
  // This test must come before the helpers, which truncate and cast to an integer; that cast is
  // undefined for NaN.
  if (std::isnan(x)) return std::partial_ordering::unordered;
  std::partial_ordering o = i.kind() == ValueKind::UniqueId
                                ? std::partial_ordering(cmp_float_with_u32(i.as_unique_id(), x))
                                : std::partial_ordering(cmp_float_with_i64(i.as_int64(), x));
  return float_left ? o : reverse(o);
}

// A number of the total order: exact across the three numeric kinds.
std::strong_ordering total_number_cmp(const Value& a, const Value& b) {
  auto ka = a.kind(), kb = b.kind();
  if (ka == ValueKind::Float64 && kb == ValueKind::Float64) {
    return float_total(a.as_float64(), b.as_float64());
  }
  // Must not be called for a Float64; both uses below have ruled that kind out.
  auto as_i64 = [](const Value& v) {
    return v.kind() == ValueKind::UniqueId ? std::int64_t{v.as_unique_id()} : v.as_int64();
  };
  if (ka != ValueKind::Float64 && kb != ValueKind::Float64) return as_i64(a) <=> as_i64(b);
  // `cmp_float_with_i64` gives the order of the float relative to the integer.
  if (ka == ValueKind::Float64) {
    double x = a.as_float64();
    // NaN is settled here for two reasons: the order places it above every integer, and
    // `cmp_float_with_i64` does not accept it.
    if (std::isnan(x)) return std::strong_ordering::greater;
    return cmp_float_with_i64(as_i64(b), x);
  }
  double x = b.as_float64();
  if (std::isnan(x)) return std::strong_ordering::less;
  // Comparing 0 with an ordering swaps less and greater, which turns "float relative to integer"
  // into "integer relative to float".
  return 0 <=> cmp_float_with_i64(as_i64(a), x);
}

// Lifts a date to its midnight timestamp so that both kinds of the shared class go through one
// comparison. Requires a DateTime or a Timestamp.
Timestamp as_timestamp(const Value& v) {
  if (v.kind() == ValueKind::DateTime) return Timestamp{v.as_date_time(), 0, 0};
  return v.as_timestamp();
}

// Two values of one class that are neither lists nor maps.
std::strong_ordering total_scalar_cmp(const Value& a, const Value& b) {
  // Looking at the kind of `a` alone is enough: only the numbers and the date kinds share a class,
  // and both groups have their own arms. In the default arm both kinds are therefore the same, as
  // `head_cmp` requires.
  switch (a.kind()) {
    case ValueKind::UniqueId:
    case ValueKind::Int64:
    case ValueKind::Float64:
      return total_number_cmp(a, b);
    case ValueKind::DateTime:
    case ValueKind::Timestamp:
      return timestamp_cmp(as_timestamp(a), as_timestamp(b));
    case ValueKind::Node:
      // Properties inside a record follow `value_cmp`, not the total order. Int64 1 and Float64
      // 1.0 are equal as entries of two maps, but as properties of two nodes the Int64 is less, by
      // rank 3 against 4.
      return cmp_node_value(a.as_node(), b.as_node());
    case ValueKind::Relationship:
      return cmp_rel_value(a.as_relationship(), b.as_relationship());
    case ValueKind::Path:
      return path_value_order(a.as_path(), b.as_path());
    default:
      return head_cmp(a, b);
  }
}

// Two lists or two maps: both trees walked in step; nested records compare whole and are skipped.
std::strong_ordering total_container_cmp(const Value& a, const Value& b) {
  ValueWalker wa(a), wb(b);
  EqualMapPairs pairs;
  while (!wa.done() && !wb.done()) {
    WalkEvent ea = wa.next(), eb = wb.next();
    // Walks that matched so far part where one sequence ends first, and the side that closes is
    // less. For [1] against [1, 2] the values 1 match, then the left closes while the right yields
    // 2, so the left is less.
    if (ea.step != eb.step) {
      if (is_closing_step(ea.step)) return std::strong_ordering::less;
      if (is_closing_step(eb.step)) return std::strong_ordering::greater;
      return ea.step <=> eb.step;
    }
    // Pairs the `enter` call made when this map was opened; the depth given here must denote the
    // same level as the one given there.
    if (ea.step == WalkStep::MapEnd) pairs.close(wa.depth());
    if (ea.step == WalkStep::Key) {
      if (auto c = text_cmp(ea.key, eb.key); c != 0) return c;
      continue;
    }
    if (ea.step != WalkStep::Value) continue;
    const Value &x = *ea.value, &y = *eb.value;
    int cx = value_total_class(x.kind()), cy = value_total_class(y.kind());
    if (cx != cy) return cx <=> cy;
    // A shared handle settles the pair without a walk, because every value, NaN included, equals
    // itself in this order. Otherwise `enter` receives the pair, and a true result lets it be
    // passed over as equal.
    if (x.kind() == ValueKind::Map && (x.as_map().same_handle(y.as_map()) ||
                                       pairs.enter(x.as_map(), y.as_map(), wa.depth() - 1))) {
      // Both walkers must skip together, or the following steps would pair unrelated elements.
      wa.skip();
      wb.skip();
      continue;
    }
    // Nothing is decided yet for a nested list or map; its contents arrive as the next steps of
    // both walks.
    if (x.kind() == ValueKind::List || x.kind() == ValueKind::Map) continue;
    if (auto c = total_scalar_cmp(x, y); c != 0) return c;
    // The record has just been compared whole. Walking into it would compare its properties a
    // second time, and by the total order instead of `value_cmp`.
    wa.skip();
    wb.skip();
  }
  return std::strong_ordering::equal;
}

}  // namespace

int value_total_class(ValueKind kind) { return kTotalClass[static_cast<std::size_t>(kind)]; }

// The class decides before any content is read: Int64 1 against the text "a" is 11 against 9, so
// the number is greater. Int64 1 against Float64 1.0 shares class 11 and comes out equal by exact
// value. Only lists and maps need the walk here.
std::strong_ordering value_total_cmp(const Value& a, const Value& b) {
  int ca = value_total_class(a.kind()), cb = value_total_class(b.kind());
  if (ca != cb) return ca <=> cb;
  if (a.kind() == ValueKind::Map) return map_total_cmp(a.as_map(), b.as_map());
  if (a.kind() == ValueKind::List) return total_container_cmp(a, b);
  return total_scalar_cmp(a, b);
}

std::strong_ordering map_total_cmp(const PropMap& a, const PropMap& b) {
  if (a.same_handle(b)) return std::strong_ordering::equal;
  // The walkers start from a `Value`, hence the wrapping. The temporaries live until the call
  // returns, so references held by the walkers stay valid throughout.
  return total_container_cmp(Value::map(a), Value::map(b));
}

std::strong_ordering map_partial_cmp(const PropMap& a, const PropMap& b) {
  if (a.same_handle(b)) return std::strong_ordering::equal;
  // `value_cmp` walks maps itself and never calls back into this function, so nested maps add no
  // recursion.
  return value_cmp(Value::map(a), Value::map(b));
}

std::strong_ordering cmp_node_properties(const PropMap& a, const PropMap& b) {
  return map_partial_cmp(a, b);
}

std::strong_ordering cmp_rel_value(const RelValue& a, const RelValue& b) {
  if (auto c = rel_head_cmp(a, b); c != 0) return c;
  return map_partial_cmp(a.properties, b.properties);
}

std::strong_ordering cmp_relationship_list(std::span<const RelValue> a,
                                           std::span<const RelValue> b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = cmp_rel_value(a[i], b[i]); c != 0) return c;
  }
  return a.size() <=> b.size();
}

// Nodes outrank relationships: relationships are looked at only when both paths run through equal
// nodes in equal number.
std::strong_ordering path_value_order(const PathValue& a, const PathValue& b) {
  std::size_t n = std::min(a.nodes.size(), b.nodes.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = cmp_node_value(a.nodes[i], b.nodes[i]); c != 0) return c;
  }
  if (auto c = a.nodes.size() <=> b.nodes.size(); c != 0) return c;
  return cmp_relationship_list(a.rels, b.rels);
}

int value_kind_rank(ValueKind kind) { return kRank[static_cast<std::size_t>(kind)]; }

bool value_eq(const Value& a, const Value& b) {
  // Differing kinds are unequal even when the numbers match, so UniqueId 1, Int64 1 and Float64
  // 1.0 are three distinct keys.
  if (a.kind() != b.kind()) return false;
  if (!is_container_kind(a.kind())) return head_eq(a, b);
  ValueWalker wa(a), wb(b);
  EqualMapPairs pairs;
  while (!wa.done() && !wb.done()) {
    WalkEvent ea = wa.next(), eb = wb.next();
    if (ea.step != eb.step) return false;
    switch (ea.step) {
      case WalkStep::Value: {
        if (ea.value->kind() != eb.value->kind() || !head_eq(*ea.value, *eb.value)) return false;
        // The kinds were matched just above, so when this is non-null the right side has
        // properties too and its pointer may be dereferenced. For nodes and relationships the head
        // is already known to be equal, so shared properties leave nothing more to check.
        const PropMap* pa = properties_of(*ea.value);
        if (pa != nullptr && (pa->same_handle(*properties_of(*eb.value)) ||
                              (ea.value->kind() == ValueKind::Map &&
                               pairs.enter(*pa, eb.value->as_map(), wa.depth() - 1)))) {
          wa.skip();
          wb.skip();
        }
        break;
      }
      case WalkStep::MapEnd:
        pairs.close(wa.depth());
        break;
      case WalkStep::Key:
        if (ea.key != eb.key) return false;
        break;
      case WalkStep::PathNode:
        // The head must be tested before the skip below, since two path nodes can share properties
        // and still differ in id or labels.
        if (!node_head_eq(*ea.node, *eb.node)) return false;
        if (ea.node->properties.same_handle(eb.node->properties)) {
          wa.skip();
          wb.skip();
        }
        break;
      case WalkStep::PathRel:
        if (!rel_head_eq(*ea.rel, *eb.rel)) return false;
        if (ea.rel->properties.same_handle(eb.rel->properties)) {
          wa.skip();
          wb.skip();
        }
        break;
      default:
        break;
    }
  }
  // Equal only if both walks ran out together; a side with steps left holds more content.
  return wa.done() && wb.done();
}

std::strong_ordering value_cmp(const Value& a, const Value& b) {
  // The rank overrides magnitude: Int64 5 is less than Float64 1.0 because rank 3 is below rank 4.
  // The same rule applies to nested values in the loop.
  if (a.kind() != b.kind()) return value_kind_rank(a.kind()) <=> value_kind_rank(b.kind());
  if (!is_container_kind(a.kind())) return head_cmp(a, b);
  ValueWalker wa(a), wb(b);
  EqualMapPairs pairs;
  while (!wa.done() && !wb.done()) {
    WalkEvent ea = wa.next(), eb = wb.next();
    if (ea.step != eb.step) {
      // Walks in step differ only where one sequence ends before the other: shorter first.
      if (is_closing_step(ea.step)) return std::strong_ordering::less;
      if (is_closing_step(eb.step)) return std::strong_ordering::greater;
      return ea.step <=> eb.step;
    }
    // Stays equal for steps that carry nothing to compare, so the loop moves on.
    std::strong_ordering c = std::strong_ordering::equal;
    switch (ea.step) {
      case WalkStep::Value:
        if (ea.value->kind() != eb.value->kind()) {
          return value_kind_rank(ea.value->kind()) <=> value_kind_rank(eb.value->kind());
        }
        c = head_cmp(*ea.value, *eb.value);
        if (c == 0 && ea.value->kind() == ValueKind::Map &&
            (ea.value->as_map().same_handle(eb.value->as_map()) ||
             pairs.enter(ea.value->as_map(), eb.value->as_map(), wa.depth() - 1))) {
          // One shared map on both sides is equal to itself, however often it repeats inside.
          wa.skip();
          wb.skip();
        }
        break;
      case WalkStep::MapEnd:
        pairs.close(wa.depth());
        break;
      case WalkStep::Key:
        // A differing name ends the comparison whatever the values are: {a: 9} is less than {b:
        // 1}.
        c = text_cmp(ea.key, eb.key);
        break;
      case WalkStep::PathNode:
        c = node_head_cmp(*ea.node, *eb.node);
        break;
      case WalkStep::PathRel:
        c = rel_head_cmp(*ea.rel, *eb.rel);
        break;
      default:
        break;
    }
    if (c != 0) return c;
  }
  return std::strong_ordering::equal;
}

std::strong_ordering cmp_node_value(const NodeValue& a, const NodeValue& b) {
  if (auto c = node_head_cmp(a, b); c != 0) return c;
  return cmp_node_properties(a.properties, b.properties);
}

std::strong_ordering cmp_float_with_i64(std::int64_t i, double x) {
  // 2^63 is exact as a double, while the largest `int64` is not, so the upper bound is tested with
  // `>=`. The lower bound uses `<` because -2^63 itself fits. These two tests also catch the
  // infinities and keep the cast below defined.
  constexpr double kTwo63 = 9223372036854775808.0;
  double t = std::trunc(x);
  if (t >= kTwo63) return std::strong_ordering::greater;
  if (t < -kTwo63) return std::strong_ordering::less;
  auto n = static_cast<std::int64_t>(t);
  // Whole parts that differ settle the order, even though truncation goes toward zero: for x =
  // -2.5 and i = -3, n is -2, and -2.5 is indeed greater than -3.
  if (n > i) return std::strong_ordering::greater;
  if (n < i) return std::strong_ordering::less;
  // The whole parts are equal, so the sign of the fraction decides. For i = 2 and x = 2.5 it is
  // 0.5, greater; for i = -2 and x = -2.5 it is -0.5, less.
  double frac = x - t;
  if (frac > 0) return std::strong_ordering::greater;
  if (frac < 0) return std::strong_ordering::less;
  return std::strong_ordering::equal;
}

std::strong_ordering cmp_float_with_u32(std::uint32_t i, double x) {
  // Every `uint32` fits in an `int64`, so the widening loses nothing.
  return cmp_float_with_i64(static_cast<std::int64_t>(i), x);
}

std::partial_ordering value_compare(const Value& a, const Value& b) {
  auto ka = a.kind(), kb = b.kind();
  // Null is handled before everything else: it is below any other value, including a NaN, which is
  // unordered even against itself.
  if (ka == ValueKind::Null) {
    return kb == ValueKind::Null ? std::partial_ordering::equivalent : std::partial_ordering::less;
  }
  if (kb == ValueKind::Null) return std::partial_ordering::greater;
  if (is_number(ka) && is_number(kb)) return number_compare(a, b);
  if (ka == ValueKind::String && kb == ValueKind::String)
    return text_cmp(a.as_string(), b.as_string());
  if (ka == ValueKind::Boolean && kb == ValueKind::Boolean)
    return a.as_boolean() <=> b.as_boolean();
  if (ka == ValueKind::DateTime && kb == ValueKind::DateTime)
    return a.as_date_time() <=> b.as_date_time();
  if (ka == ValueKind::Timestamp && kb == ValueKind::Timestamp) {
    return timestamp_cmp(a.as_timestamp(), b.as_timestamp());
  }
  if (ka == ValueKind::DateTime && kb == ValueKind::Timestamp) {
    return date_vs_timestamp(a.as_date_time(), b.as_timestamp());
  }
  if (ka == ValueKind::Timestamp && kb == ValueKind::DateTime) {
    // The helper takes the date first, so the operands are swapped and the result is turned back.
    return reverse(date_vs_timestamp(b.as_date_time(), a.as_timestamp()));
  }
  if (ka == ValueKind::String && kb == ValueKind::DateTime) {
    // A text that does not parse gives unordered, which makes all of <, <=, > and >= false instead
    // of raising an error.
    auto d = parse_date_any_format(a.as_string());
    return d ? std::partial_ordering(*d <=> b.as_date_time()) : std::partial_ordering::unordered;
  }
  if (ka == ValueKind::DateTime && kb == ValueKind::String) {
    auto d = parse_date_any_format(b.as_string());
    return d ? std::partial_ordering(a.as_date_time() <=> *d) : std::partial_ordering::unordered;
  }
  if (ka == ValueKind::String && kb == ValueKind::Timestamp) {
    // Against a timestamp the text goes through the datetime parser, so its time of day takes part
    // in the comparison.
    auto t = parse_datetime_any_format(a.as_string());
    return t ? std::partial_ordering(timestamp_cmp(*t, b.as_timestamp()))
             : std::partial_ordering::unordered;
  }
  if (ka == ValueKind::Timestamp && kb == ValueKind::String) {
    auto t = parse_datetime_any_format(b.as_string());
    return t ? std::partial_ordering(timestamp_cmp(a.as_timestamp(), *t))
             : std::partial_ordering::unordered;
  }
  // Pairs without a rule end here, including two values of the same kind such as lists, maps,
  // points or durations: even two equal durations are unordered.
  return std::partial_ordering::unordered;
}

}  // namespace tarnel::engine
