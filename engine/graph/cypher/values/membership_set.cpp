/*
 * Answers IN tests from a list prepared once. membership_set_build notes whether a Null is present
 * and, for long enough lists, has build_index sort the members into hashed scalar keys, hashed
 * texts and a residual list. Both probes use membership_index_contains when that index exists and
 * compare member by member otherwise. Members and probes get their keys from the same scalar_key,
 * so a change to the key form reaches both sides together.
 */
#include "engine/graph/cypher/values/membership_set.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/graph/cypher/values/filter_equality.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/indexes/index_probe_keys.h"

namespace tarnel::engine::cypher {
namespace {

constexpr double kTwoPow53 = 9007199254740992.0;
constexpr std::int64_t kTwoPow53Int = std::int64_t{1} << 53;

ScalarKey integer_key(std::int64_t i) {
  return {ScalarKeyKind::Int64, static_cast<std::uint64_t>(i)};
}

// A date and a whole second of its day; a fraction of a second does not fit beside them.
std::optional<ScalarKey> timestamp_key(Date date, std::uint32_t seconds, std::uint32_t nanos) {
  if (nanos != 0) return std::nullopt;
  // Days fill the upper 32 bits and seconds the lower, so day 1 at second 60 gives 4294967356.
  // Narrowing the days first lets a negative day count keep its 32-bit pattern.
  const auto days = static_cast<std::uint32_t>(date.days);
  return ScalarKey{ScalarKeyKind::Timestamp, (std::uint64_t{days} << 32) | seconds};
}

// The key of a scalar value; none for values that have no key (NaN, timestamps with a fraction,
// every kind that is not a scalar).
std::optional<ScalarKey> scalar_key(const Value& v) {
  switch (v.kind()) {
    case ValueKind::UniqueId:
      return integer_key(v.as_unique_id());
    case ValueKind::Int64:
      return integer_key(v.as_int64());
    case ValueKind::Float64: {
      const double f = v.as_float64();
      if (std::isnan(f)) return std::nullopt;
      // 3.0 takes the key of the integer 3, and -0.0 that of 0. The magnitude test also keeps
      // infinities, which equal their own truncation, away from the integer cast.
      if (f == std::trunc(f) && std::fabs(f) < kTwoPow53)
        return integer_key(static_cast<std::int64_t>(f));
      return ScalarKey{ScalarKeyKind::Float64, std::bit_cast<std::uint64_t>(f == 0.0 ? 0.0 : f)};
    }
    case ValueKind::Boolean:
      return ScalarKey{ScalarKeyKind::Boolean, v.as_boolean() ? 1u : 0u};
    case ValueKind::DateTime:
      return timestamp_key(v.as_date_time(), 0, 0);
    case ValueKind::Timestamp:
      return timestamp_key(v.as_timestamp().date, v.as_timestamp().seconds_of_day,
                           v.as_timestamp().nanoseconds);
    default:
      return std::nullopt;
  }
}

bool is_scalar_kind(ValueKind k) {
  return k == ValueKind::UniqueId || k == ValueKind::Int64 || k == ValueKind::Float64 ||
         k == ValueKind::Boolean || k == ValueKind::DateTime || k == ValueKind::Timestamp;
}

// Numbers whose equal counterpart of the other numeric kind may have another key.
bool is_large_number(const Value& v) {
  // UniqueId needs no test, as 32-bit ids stay far below 2^53.
  if (v.kind() == ValueKind::Int64) {
    const std::int64_t i = v.as_int64();
    return i >= kTwoPow53Int || i <= -kTwoPow53Int;
  }
  return v.kind() == ValueKind::Float64 && std::fabs(v.as_float64()) >= kTwoPow53;
}

MembershipIndex build_index(const std::vector<Value>& values) {
  MembershipIndex index;
  index.scalars.reserve(values.size());
  for (const Value& v : values) {
    if (v.is_null()) continue;
    if (v.kind() == ValueKind::String) {
      index.strings.emplace(v.as_string());
      // Storing both texts makes the match work from either side: a member ["x"] is found by the
      // probe x here, and a member x by the probe ["x"] through the second lookup in
      // membership_index_contains.
      if (auto inner = bracketed_inner_text(v.as_string())) index.strings.emplace(*inner);
      continue;
    }
    if (!is_scalar_kind(v.kind())) {
      index.residual.push_back(v);
      continue;
    }
    // Without this skip a NaN, which has no key, would land in the residual list below.
    if (v.kind() == ValueKind::Float64 && std::isnan(v.as_float64())) continue;
    if (auto key = scalar_key(v)) {
      index.scalars.insert(*key);
    } else {
      index.residual.push_back(v);  // a timestamp with a fraction of a second
    }
    // The Int64 2^53 and the float 2^53 are equal but get keys of different kinds. Keeping the
    // member in both places lets the key serve probes of its own kind and the residual comparison
    // those of the other.
    if (is_large_number(v)) index.residual.push_back(v);
  }
  return index;
}

bool index_has_string(const MembershipIndex& index, std::string_view text) {
  // Heterogeneous lookup needs C++20 transparent hashing, which this set does not declare.
  return index.strings.contains(std::string(text));
}

}  // namespace

MembershipSet membership_set_build(std::vector<Value> values) {
  MembershipSet set;
  for (const Value& v : values) set.has_null = set.has_null || v.is_null();
  // The index has to be built before the move below hands the members to the set.
  if (values.size() >= kMembershipIndexThreshold) set.index = Box(build_index(values));
  set.values = std::move(values);
  return set;
}

TriBool membership_index_contains(const MembershipIndex& index, const Value& value) {
  if (is_scalar_kind(value.kind())) {
    if (auto key = scalar_key(value);
        key && !index.scalars.empty() && index.scalars.contains(*key)) {
      return TriBool::True;
    }
  } else if (value.kind() == ValueKind::String) {
    const std::string_view text = value.as_string();
    if (index_has_string(index, text)) return TriBool::True;
    if (auto inner = bracketed_inner_text(text); inner && index_has_string(index, *inner)) {
      return TriBool::True;
    }
  }
  // With no residual members a miss is final, for a Null probe too;
  // membership_set_contains_ternary answers Null before it calls this.
  if (index.residual.empty()) return TriBool::False;
  if (value.is_null()) return TriBool::Unknown;
  bool unknown = false;
  for (const Value& member : index.residual) {
    const TriBool t = values_equal_ternary(value, member);
    if (t == TriBool::True) return TriBool::True;
    // Unknown is remembered but does not end the loop, because a later member may still be True.
    unknown = unknown || t == TriBool::Unknown;
  }
  return unknown ? TriBool::Unknown : TriBool::False;
}

bool membership_set_contains(const MembershipSet& set, const Value& value) {
  if (set.index) return membership_index_contains(**set.index, value) == TriBool::True;
  if (set.values.empty() || value.is_null()) return false;
  const bool value_is_container = value.kind() == ValueKind::List || value.kind() == ValueKind::Map;
  for (const Value& member : set.values) {
    if (member.is_null()) continue;
    // Two lists or two maps go through the ternary comparison, as they do in the residual list of
    // an index, and an Unknown result counts as no match.
    if (value_is_container && member.kind() == value.kind()) {
      if (values_equal_ternary(value, member) == TriBool::True) return true;
    } else if (filter_values_equal(value, member)) {
      return true;
    }
  }
  return false;
}

TriBool membership_set_contains_ternary(const MembershipSet& set, const Value& value) {
  // The empty test precedes the Null test, so Null against an empty set is False and not Unknown.
  if (set.values.empty()) return TriBool::False;
  if (value.is_null()) return TriBool::Unknown;
  if (!set.index) return list_any_equal_ternary(value, set.values);
  const TriBool found = membership_index_contains(**set.index, value);
  if (found == TriBool::True) return TriBool::True;
  // build_index drops Nulls, so has_null has to bring them back: 5 against 1, 2, 3, 4, 6, 7, 8, 9
  // and Null finds no key and gives Unknown.
  return (found == TriBool::Unknown || set.has_null) ? TriBool::Unknown : TriBool::False;
}

}  // namespace tarnel::engine::cypher
