/*
 * Supplies the hashing and equality behind the value-keyed hash maps, and the ordered insertion of
 * range segments. A range segment remembers which family its keys belong to, and that decides
 * whether a new value is placed by bisection or by a scan from the front.
 */
#include "engine/graph/indexes/index_tables.h"

#include <cmath>
#include <random>

#include "engine/base/siphash.h"
#include "engine/datatypes/value_hash.h"

namespace tarnel::engine {
namespace {

enum class KeyFamily : std::uint8_t { Number, String, Other };

KeyFamily family_of(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int64:
      return KeyFamily::Number;
    case ValueKind::Float64:
      // NaN has no place in the order of numbers, so it must not count as one: bisection relies on
      // a total order.
      return std::isnan(value.as_float64()) ? KeyFamily::Other : KeyFamily::Number;
    case ValueKind::String:
      return KeyFamily::String;
    default:
      return KeyFamily::Other;
  }
}

}  // namespace

// The engine is seeded once per thread, and each new hasher draws its own two keys from it. Copies
// share the keys, so they hash alike.
SeededValueHash::SeededValueHash() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  k0_ = engine();
  k1_ = engine();
}

std::size_t SeededValueHash::operator()(const Value& value) const {
  SipHasher13 hasher(k0_, k1_);
  hash_value(value, hasher);
  return static_cast<std::size_t>(hasher.finish());
}

std::size_t SeededValueHash::operator()(const std::vector<Value>& values) const {
  SipHasher13 hasher(k0_, k1_);
  // The length goes in first, so that tuples of different lengths feed the hasher different input.
  hasher.write_u64(values.size());
  for (const Value& value : values) hash_value(value, hasher);
  return static_cast<std::size_t>(hasher.finish());
}

bool ValueListEq::operator()(const std::vector<Value>& a, const std::vector<Value>& b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!value_eq(a[i], b[i])) return false;
  }
  return true;
}

void RangeIndexSegment::insert(Value value, std::uint32_t node) {
  KeyFamily family = family_of(value);
  Family as_segment = family == KeyFamily::Number   ? Family::Number
                      : family == KeyFamily::String ? Family::String
                                                    : Family::Mixed;
  std::size_t place = 0;
  if (family_ == as_segment && as_segment != Family::Mixed) {
    // Keys of one totally ordered family are ascending, so "greater than the key" holds for a
    // prefix of them and the first key it fails for is found by bisection.
    std::size_t lo = 0;
    std::size_t hi = entries_.size();
    // With keys 10, 20, 30 and value 25, lo becomes 2 after 20 and hi becomes 2 after 30, so 25
    // goes in at place 2.
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (value_compare(value, entries_[mid].key) > 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    place = lo;
  } else {
    while (place < entries_.size() && value_compare(value, entries_[place].key) > 0) ++place;
  }
  // An incomparable value is neither greater nor equal, so it gets an entry of its own here.
  if (place < entries_.size() && value_compare(value, entries_[place].key) == 0) {
    entries_[place].nodes.push_back(node);
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(place),
                  Entry{std::move(value), {node}});
  // Mixed is final: after 1 and "a", later numbers are placed by the scan too.
  family_ = family_ == Family::Empty || family_ == as_segment ? as_segment : Family::Mixed;
}

}  // namespace tarnel::engine
