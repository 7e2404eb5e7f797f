#pragma once
// The in-memory indexes a graph builds from its declared index and constraint key lists.
//
// Four tables, keyed by the texts of the key lists exactly as declared:
//   - property indexes: (type, property) → segments mapping a value to the nodes holding it;
//   - composite indexes: (type, properties) → segments mapping a value tuple to its nodes;
//   - range indexes: (type, property) → segments of values in the engine's partial value order;
//   - unique keys: (type, properties) → map from a value tuple to the first node holding it.
// A segment is a shared immutable value: a reader that took one keeps it valid when the table
// entry is replaced. Node lists hold each node once, in the type's node-list order.
//
// While `index_rebuild_pending` is set the key lists, not these tables, say which indexes exist.
// A graph whose load leaves the tables unbuilt for good (a disk-graph directory) carries an
// `IndexesOnUse` store instead: each declared index is built there the first time a lookup needs
// it and kept for the life of the graph (declared_index_builds.h in graph/core).
//
// Value-keyed hash maps draw fresh random SipHash keys per map, so files cannot craft keys that
// collide in every process; their enumeration order varies between runs.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/datatypes/value_compare.h"

namespace tarnel::engine {

// The value hash under per-map random keys; consistent with `value_eq`.
class SeededValueHash {
 public:
  SeededValueHash();
  std::size_t operator()(const Value& value) const;
  std::size_t operator()(const std::vector<Value>& values) const;

 private:
  std::uint64_t k0_ = 0;
  std::uint64_t k1_ = 0;
};

struct ValueListEq {
  bool operator()(const std::vector<Value>& a, const std::vector<Value>& b) const;
};

using NodeList = std::vector<std::uint32_t>;

using PropertyIndexSegment = std::unordered_map<Value, NodeList, SeededValueHash, ValueEq>;
using CompositeIndexSegment =
    std::unordered_map<std::vector<Value>, NodeList, SeededValueHash, ValueListEq>;
using UniqueKeyMap =
    std::unordered_map<std::vector<Value>, std::uint32_t, SeededValueHash, ValueListEq>;

// Values in the range order of the index build: each new value sits before the first key it is
// not greater than (equal values share a key; an incomparable value goes before the key it met).
class RangeIndexSegment {
 public:
  struct Entry {
    Value key;
    NodeList nodes;
  };

  void insert(Value value, std::uint32_t node);
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  // Whether every key so far is a non-NaN number, or every key a string: then the keys are totally
  // ordered and a value of the same family finds its place by binary search.
  enum class Family : std::uint8_t { Empty, Number, String, Mixed };
  Family family_ = Family::Empty;
};

using PropertyKey = std::pair<std::string, std::string>;
using PropertyListKey = std::pair<std::string, std::vector<std::string>>;

// The declared indexes of a graph with pending tables, built one at a time on first use. Shared by
// the graph's readers: an index is built under the mutex, so each is built once; `builds` counts
// the builds made.
struct IndexesOnUse {
  std::mutex mutex;
  std::map<PropertyKey, std::shared_ptr<const PropertyIndexSegment>> property;        // guarded
  std::map<PropertyListKey, std::shared_ptr<const CompositeIndexSegment>> composite;  // guarded
  std::map<PropertyKey, std::shared_ptr<const RangeIndexSegment>> range;              // guarded
  std::atomic<std::uint64_t> builds{0};
};

struct IndexTables {
  bool index_rebuild_pending = false;
  // Set by loaders whose graphs build their declared indexes on first use; read while pending.
  std::shared_ptr<IndexesOnUse> on_use;
  std::map<PropertyKey, std::vector<std::shared_ptr<const PropertyIndexSegment>>> property;
  std::map<PropertyListKey, std::vector<std::shared_ptr<const CompositeIndexSegment>>> composite;
  std::map<PropertyKey, std::vector<std::shared_ptr<const RangeIndexSegment>>> range;
  std::map<PropertyListKey, UniqueKeyMap> unique_keys;
};

}  // namespace tarnel::engine
