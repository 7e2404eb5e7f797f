#pragma once
// The engine's one tagged value and the property map that map, node and relationship values carry.
//
// A `Value` is 32 bytes: a one-byte kind tag and a 24-byte payload. Scalars live inline; a text is
// an exclusively owned heap buffer; a list an owned vector; node, relationship and path records
// each one exclusively owned heap record, so the common scalars stay small. A `PropMap` is a shared
// handle (atomic reference count) to an immutable, name-sorted vector of entries, changed only by
// copy on write.
//
// Copying, moving and destroying values never recurse on nested lists, so a list nested a million
// deep is copied and dropped on an ordinary thread stack. Values are plain data: they may move
// between threads; copies of one `PropMap` may be read by several threads at once.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel::engine {

// The tag numbers are part of the value hash: keep this order.
enum class ValueKind : std::uint8_t {
  UniqueId = 0,
  Int64 = 1,
  Float64 = 2,
  String = 3,
  Boolean = 4,
  DateTime = 5,
  Point = 6,
  Null = 7,
  NodeRef = 8,
  Duration = 9,
  Node = 10,
  Relationship = 11,
  Path = 12,
  List = 13,
  Map = 14,
  Timestamp = 15,
};

inline constexpr int kValueKindCount = 16;

// The variant name of a kind ("Int64", "Relationship", ...), as error texts name a wrong argument.
[[nodiscard]] std::string_view value_type_name(ValueKind kind);

// A proleptic-Gregorian calendar date: days since 1970-01-01 (negative before).
struct Date {
  std::int32_t days = 0;
  friend constexpr auto operator<=>(Date, Date) = default;
};

struct Point {
  double lat = 0.0;
  double lon = 0.0;
};

// Three independent fields; no normalisation between them.
struct Duration {
  std::int32_t months = 0;
  std::int32_t days = 0;
  std::int64_t seconds = 0;
  friend constexpr bool operator==(const Duration&, const Duration&) = default;
};

// A date and a time of day, without zone. Requires: seconds_of_day < 86400,
// nanoseconds < 1'000'000'000.
struct Timestamp {
  Date date;
  std::uint32_t seconds_of_day = 0;
  std::uint32_t nanoseconds = 0;
  friend constexpr bool operator==(const Timestamp&, const Timestamp&) = default;
};

class Value;
struct PropEntry;
struct PropMapRep;
struct NodeValue;
struct RelValue;
struct PathValue;

// Shared handle to a sorted, duplicate-free vector of (name, value) entries. Copying the handle
// costs one atomic increment. Build with `prop_map_from_pairs`; change with `prop_map_set`.
class PropMap {
 public:
  PropMap() noexcept = default;  // empty
  PropMap(const PropMap& other) noexcept;
  PropMap(PropMap&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  PropMap& operator=(const PropMap& other) noexcept;
  PropMap& operator=(PropMap&& other) noexcept;
  ~PropMap();

  [[nodiscard]] std::span<const PropEntry> entries() const noexcept;
  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  // True when both handles hold the same shared vector (two empty maps always do).
  [[nodiscard]] bool same_handle(const PropMap& other) const noexcept { return rep_ == other.rep_; }
  // Holders of the shared vector, this one included (0 for the empty map).
  [[nodiscard]] std::size_t use_count() const noexcept;
  // The values a walk over the entries meets: one per entry, plus what the entry's value holds
  // (`value_expanded_count` less one). A map that holds one shared map twice counts it twice, so
  // this is what a text form, a comparison or a hash of the map would expand. Saturates at the
  // largest 64-bit count. Kept with the entries: reading it costs nothing.
  [[nodiscard]] std::uint64_t expanded_values() const noexcept;
  // The shared vector itself, for the value code's own caches (prop_map_rep.h); nullptr for the
  // empty map.
  [[nodiscard]] const PropMapRep* rep() const noexcept { return rep_; }

 private:
  friend PropMap prop_map_from_pairs(std::vector<PropEntry> pairs);
  friend void prop_map_set(PropMap& map, std::string_view name, Value value);
  friend class Value;
  explicit PropMap(PropMapRep* rep) noexcept : rep_(rep) {}

  PropMapRep* rep_ = nullptr;  // nullptr stands for the empty map
};

class Value {
 public:
  Value() noexcept : kind_(ValueKind::Null) {}
  Value(const Value& other);
  Value(Value&& other) noexcept { steal(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() {
    if (owns_heap(kind_)) destroy();
  }

  static Value null() noexcept { return Value(); }
  static Value unique_id(std::uint32_t v) noexcept;
  static Value int64(std::int64_t v) noexcept;
  static Value float64(double v) noexcept;
  static Value string(std::string_view text);
  static Value boolean(bool v) noexcept;
  static Value date_time(Date date) noexcept;
  static Value point(double lat, double lon) noexcept;
  static Value node_ref(std::uint32_t node_index) noexcept;
  static Value duration(Duration d) noexcept;
  static Value node(NodeValue node);
  static Value relationship(RelValue rel);
  static Value path(PathValue path);
  static Value list(std::vector<Value> items) noexcept;
  static Value map(PropMap map) noexcept;
  static Value timestamp(Timestamp ts) noexcept;

  [[nodiscard]] ValueKind kind() const noexcept { return kind_; }
  [[nodiscard]] bool is_null() const noexcept { return kind_ == ValueKind::Null; }

  // Accessors. Requires: kind() is the accessor's kind.
  [[nodiscard]] std::uint32_t as_unique_id() const noexcept { return u32_; }
  [[nodiscard]] std::int64_t as_int64() const noexcept { return i64_; }
  [[nodiscard]] double as_float64() const noexcept { return f64_; }
  [[nodiscard]] std::string_view as_string() const noexcept { return {text_.data, text_.size}; }
  [[nodiscard]] bool as_boolean() const noexcept { return boolean_; }
  [[nodiscard]] Date as_date_time() const noexcept { return date_; }
  [[nodiscard]] const Point& as_point() const noexcept { return point_; }
  [[nodiscard]] std::uint32_t as_node_ref() const noexcept { return u32_; }
  [[nodiscard]] const Duration& as_duration() const noexcept { return duration_; }
  [[nodiscard]] const NodeValue& as_node() const noexcept { return *node_; }
  [[nodiscard]] const RelValue& as_relationship() const noexcept { return *rel_; }
  [[nodiscard]] const PathValue& as_path() const noexcept { return *path_; }
  [[nodiscard]] const std::vector<Value>& as_list() const noexcept { return list_; }
  [[nodiscard]] const PropMap& as_map() const noexcept { return map_; }
  [[nodiscard]] const Timestamp& as_timestamp() const noexcept { return timestamp_; }

  // Exclusive access while building a value in place. Requires: the matching kind.
  [[nodiscard]] std::vector<Value>& mutable_list() noexcept { return list_; }
  [[nodiscard]] NodeValue& mutable_node() noexcept { return *node_; }
  [[nodiscard]] RelValue& mutable_relationship() noexcept { return *rel_; }
  [[nodiscard]] PathValue& mutable_path() noexcept { return *path_; }

 private:
  struct Text {
    char* data;
    std::size_t size;
  };

  explicit Value(ValueKind kind) noexcept : kind_(kind) {}
  static constexpr bool owns_heap(ValueKind k) noexcept {
    constexpr unsigned kMask =
        (1u << 3) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 13) | (1u << 14);
    return ((kMask >> static_cast<unsigned>(k)) & 1u) != 0;
  }
  // Copies the payload of a value that owns no heap memory. Requires: this holds no payload.
  void copy_scalar(const Value& other) noexcept;
  // Takes the payload of `other` and leaves it Null. Requires: this holds no payload.
  void steal(Value& other) noexcept;
  // Frees the payload, taking nested lists apart without recursion; leaves Null.
  void destroy() noexcept;
  // Frees the payload of a value whose nested lists hold no further containers.
  void destroy_shallow() noexcept;
  friend void detach_nested(Value& v, std::vector<Value>& out);
  friend Value value_clone(const Value& v);

  ValueKind kind_;
  union {
    std::uint32_t u32_;
    std::int64_t i64_;
    double f64_;
    Text text_;
    bool boolean_;
    Date date_;
    Point point_;
    Duration duration_;
    NodeValue* node_;
    RelValue* rel_;
    PathValue* path_;
    std::vector<Value> list_;
    PropMap map_;
    Timestamp timestamp_;
  };
};

static_assert(sizeof(Value) == 32, "Value must stay 32 bytes");

struct PropEntry {
  std::string name;
  Value value;
};

struct NodeValue {
  std::uint32_t id = 0;
  std::vector<std::string> labels;  // the type name first, then secondary labels
  PropMap properties;
};

struct RelValue {
  std::uint32_t id = 0;
  std::uint32_t start_id = 0;
  std::uint32_t end_id = 0;
  std::string rel_type;
  PropMap properties;
};

struct PathValue {
  std::vector<NodeValue> nodes;
  std::vector<RelValue> rels;
};

// The copy every holder makes when it keeps a value beyond the current operation: texts, lists,
// labels and records are copied; property maps are shared. Same as the copy constructor.
[[nodiscard]] Value value_clone(const Value& v);

// Builds a map from (name, value) pairs: sorted by the names' bytes with a stable sort; of equal
// names the last in input order wins.
[[nodiscard]] PropMap prop_map_from_pairs(std::vector<PropEntry> pairs);

// Binary search by name; a borrowed view, or nullptr when absent.
[[nodiscard]] const Value* prop_map_lookup(std::span<const PropEntry> entries,
                                           std::string_view name);
[[nodiscard]] inline const Value* prop_map_lookup(const PropMap& map, std::string_view name) {
  return prop_map_lookup(map.entries(), name);
}

// Inserts or replaces one entry, keeping the order. Copies the vector first when it is shared, so
// every other holder keeps the entries it saw.
void prop_map_set(PropMap& map, std::string_view name, Value value);

// The values a walk over `v` meets: 1 for `v`, plus for a list the counts of its items and for a
// map its `expanded_values`. Nodes, relationships and paths count 1: their properties are the
// graph's own flat values, which no value can repeat. Lists are walked (they own their items);
// maps are read in one step.
[[nodiscard]] std::uint64_t value_expanded_count(const Value& v);

// Property access on a value: a copy of the entry of a node, relationship or map; Null for a miss
// and for every other kind. Never consults the graph.
[[nodiscard]] Value value_property_get(const Value& value, std::string_view name);

}  // namespace tarnel::engine
