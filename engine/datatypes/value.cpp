/*
 * Implements how tagged values and their shared property maps are built, copied, moved, measured
 * and freed. Every payload is moved by `steal`, while copies of heap-owning values go through
 * `value_clone`, which shares maps and copies the rest. Teardown first lifts nested containers
 * onto a work list with `detach_nested` and then frees the emptied shell, so depth costs heap
 * memory rather than thread stack. Property maps are edited in place only by a sole holder;
 * otherwise `prop_map_set` switches to a fresh vector first. The stored expanded count must be
 * adjusted with every such edit, because `value_expanded_count` reads it instead of walking the
 * map.
 */
#include "engine/datatypes/value.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/datatypes/prop_map_rep.h"

namespace tarnel::engine {

namespace {

// Indexed by the numeric kind, so the order must follow the enum: 7 gives "Null" and 13 gives
// "List". A name left out at the end would compile and show up as an empty text.
constexpr std::array<std::string_view, kValueKindCount> kTypeNames = {
    "UniqueId", "Int64",    "Float64", "String",       "Boolean", "DateTime", "Point", "Null",
    "NodeRef",  "Duration", "Node",    "Relationship", "Path",    "List",     "Map",   "Timestamp",
};

// Kinds whose payload can hold further values.
bool is_container(ValueKind k) {
  // A String owns heap memory too but holds no values, so it is not listed: `destroy` can free it
  // without a work list.
  switch (k) {
    case ValueKind::List:
    case ValueKind::Map:
    case ValueKind::Node:
    case ValueKind::Relationship:
    case ValueKind::Path:
      return true;
    default:
      return false;
  }
}

// The buffer has no terminating zero; the length is kept beside the pointer. Empty text becomes
// nullptr, which `delete[]` accepts.
char* copy_text(std::string_view text) {
  if (text.empty()) return nullptr;
  char* data = new char[text.size()];
  std::memcpy(data, text.data(), text.size());
  return data;
}

// Moves the nested containers of a map that only this holder still reaches.
void detach_map(PropMap& map, std::vector<Value>& out) {
  // Other holders still read the entries of a shared map, so they stay put and the caller merely
  // drops its reference. An empty map reports 0 and leaves here as well.
  if (map.use_count() != 1) return;
  for (const PropEntry& e : map.entries()) {
    // The vector is exclusively ours: no other holder can observe this change.
    auto& entry = const_cast<PropEntry&>(e);
    // The move leaves Null in the entry, so freeing the vector later meets only scalars and texts.
    // The stored counts go stale, which is harmless because the callers drop the map next.
    if (is_container(entry.value.kind())) out.push_back(std::move(entry.value));
  }
}

}  // namespace

std::string_view value_type_name(ValueKind kind) {
  auto i = static_cast<std::size_t>(kind);
  // A number cast to a kind outside the enum gets a name instead of a read past the table.
  return i < kTypeNames.size() ? kTypeNames[i] : std::string_view("Unknown");
}

// ---- PropMap handle ---------------------------------------------------------------------------

PropMap::PropMap(const PropMap& other) noexcept : rep_(other.rep_) {
  // Relaxed order is enough for an increment: `other` already keeps the vector alive while this
  // runs.
  if (rep_ != nullptr) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

PropMap& PropMap::operator=(const PropMap& other) noexcept {
  // Equal handles, self-assignment included, leave the count alone. Otherwise the new reference is
  // taken before the old one is released, when `copy` goes out of scope.
  if (rep_ != other.rep_) {
    PropMap copy(other);
    std::swap(rep_, copy.rep_);
  }
  return *this;
}

PropMap& PropMap::operator=(PropMap&& other) noexcept {
  if (this != &other) {
    // `old` releases the previous vector at the closing brace, after `other` has been emptied.
    // That order lets `other` itself live inside the vector being released.
    PropMap old(std::move(*this));
    rep_ = std::exchange(other.rep_, nullptr);
  }
  return *this;
}

PropMap::~PropMap() {
  // `fetch_sub` returns the count before the decrement, so 1 means this was the last holder. The
  // acquire and release order makes the other holders' earlier accesses happen before the delete.
  if (rep_ != nullptr && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
}

std::span<const PropEntry> PropMap::entries() const noexcept {
  if (rep_ == nullptr) return {};
  // The span is borrowed: it ends with the vector, and a `prop_map_set` on a sole handle can
  // invalidate it.
  return rep_->entries;
}

std::size_t PropMap::size() const noexcept { return rep_ == nullptr ? 0 : rep_->entries.size(); }

std::size_t PropMap::use_count() const noexcept {
  // Acquire pairs with the decrement in the destructor. A holder that reads 1 here may change the
  // entries, as `detach_map` does, without racing a holder that has just left.
  return rep_ == nullptr ? 0 : rep_->refs.load(std::memory_order_acquire);
}

std::uint64_t PropMap::expanded_values() const noexcept {
  return rep_ == nullptr ? 0 : rep_->expanded;
}

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  // The builtin reports overflow, so UINT64_MAX plus 1 stays at UINT64_MAX and does not wrap to 0.
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

std::uint64_t value_expanded_count(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Map:
      return saturating_add(1, v.as_map().expanded_values());
    case ValueKind::List:
      break;
    default:
      return 1;
  }
  // An explicit stack: a list nested a hundred thousand levels deep is a legal value.
  std::uint64_t count = 0;
  // For [1, [2, 3]] the outer list and its 1 make 2 and the inner list is queued; the inner list
  // and its two items then add 3, giving 5. An empty list counts 1.
  std::vector<const std::vector<Value>*> pending{&v.as_list()};
  while (!pending.empty()) {
    const std::vector<Value>* list = pending.back();
    pending.pop_back();
    count = saturating_add(count, 1);
    for (const Value& item : *list) {
      if (item.kind() == ValueKind::List) {
        pending.push_back(&item.as_list());
      } else {
        // This call cannot recurse further: the item is no list, so it yields 1 or reads a map's
        // stored count.
        count = saturating_add(count, value_expanded_count(item));
      }
    }
  }
  return count;
}

// ---- Value construction -----------------------------------------------------------------------

Value Value::unique_id(std::uint32_t v) noexcept {
  // The tag constructor leaves the payload unset, so each factory must fill exactly the union
  // member that its tag names.
  Value r(ValueKind::UniqueId);
  r.u32_ = v;
  return r;
}

Value Value::int64(std::int64_t v) noexcept {
  Value r(ValueKind::Int64);
  r.i64_ = v;
  return r;
}

Value Value::float64(double v) noexcept {
  Value r(ValueKind::Float64);
  r.f64_ = v;
  return r;
}

Value Value::string(std::string_view text) {
  // Allocate before the kind is set: a failed allocation must not leave a String to be freed.
  char* data = copy_text(text);
  Value r(ValueKind::String);
  r.text_ = Text{data, text.size()};
  return r;
}

Value Value::boolean(bool v) noexcept {
  Value r(ValueKind::Boolean);
  r.boolean_ = v;
  return r;
}

Value Value::date_time(Date date) noexcept {
  Value r(ValueKind::DateTime);
  r.date_ = date;
  return r;
}

Value Value::point(double lat, double lon) noexcept {
  Value r(ValueKind::Point);
  r.point_ = Point{lat, lon};
  return r;
}

Value Value::node_ref(std::uint32_t node_index) noexcept {
  Value r(ValueKind::NodeRef);
  r.u32_ = node_index;
  return r;
}

Value Value::duration(Duration d) noexcept {
  Value r(ValueKind::Duration);
  r.duration_ = d;
  return r;
}

Value Value::node(NodeValue node) {
  // The record is boxed before the tag is set, as in `string`: if the allocation throws, no Value
  // exists whose destructor would delete an unset pointer.
  auto* boxed = new NodeValue(std::move(node));
  Value r(ValueKind::Node);
  r.node_ = boxed;
  return r;
}

Value Value::relationship(RelValue rel) {
  auto* boxed = new RelValue(std::move(rel));
  Value r(ValueKind::Relationship);
  r.rel_ = boxed;
  return r;
}

Value Value::path(PathValue path) {
  auto* boxed = new PathValue(std::move(path));
  Value r(ValueKind::Path);
  r.path_ = boxed;
  return r;
}

Value Value::list(std::vector<Value> items) noexcept {
  Value r(ValueKind::List);
  // No vector lives in the union yet, so it has to be constructed in place; an assignment would
  // work on an object that does not exist.
  new (&r.list_) std::vector<Value>(std::move(items));
  return r;
}

Value Value::map(PropMap map) noexcept {
  Value r(ValueKind::Map);
  new (&r.map_) PropMap(std::move(map));
  return r;
}

Value Value::timestamp(Timestamp ts) noexcept {
  Value r(ValueKind::Timestamp);
  r.timestamp_ = ts;
  return r;
}

// ---- copy, move, destroy ----------------------------------------------------------------------

void Value::copy_scalar(const Value& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case ValueKind::UniqueId:
    case ValueKind::NodeRef:
      u32_ = other.u32_;
      break;
    case ValueKind::Int64:
      i64_ = other.i64_;
      break;
    case ValueKind::Float64:
      f64_ = other.f64_;
      break;
    case ValueKind::Boolean:
      boolean_ = other.boolean_;
      break;
    case ValueKind::DateTime:
      date_ = other.date_;
      break;
    case ValueKind::Point:
      point_ = other.point_;
      break;
    case ValueKind::Duration:
      duration_ = other.duration_;
      break;
    case ValueKind::Timestamp:
      timestamp_ = other.timestamp_;
      break;
    // Null ends here, with the tag as its whole state. A heap-owning kind would get its tag
    // without a payload, so callers must filter those out beforehand.
    default:
      break;
  }
}

void Value::steal(Value& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case ValueKind::List:
      new (&list_) std::vector<Value>(std::move(other.list_));
      // The moved-from vector still has to be destroyed by hand, because once `other` is tagged
      // Null its destructor no longer looks at the payload.
      other.list_.~vector();
      break;
    case ValueKind::Map:
      new (&map_) PropMap(std::move(other.map_));
      other.map_.~PropMap();
      break;
    case ValueKind::String:
      text_ = other.text_;
      break;
    case ValueKind::Node:
      node_ = other.node_;
      break;
    case ValueKind::Relationship:
      rel_ = other.rel_;
      break;
    case ValueKind::Path:
      path_ = other.path_;
      break;
    default:
      copy_scalar(other);
      break;
  }
  // For texts and boxed records this tag change is the transfer of ownership: both sides hold the
  // same pointer until here, and without it both would free it.
  other.kind_ = ValueKind::Null;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // Moving the old payload out leaves this Null, as `steal` requires. It is freed only after
    // `other` has been taken, so a list value can be assigned one of its own items.
    Value old;
    old.steal(*this);
    steal(other);
  }
  return *this;
}

Value::Value(const Value& other) : kind_(ValueKind::Null) {
  // `value_clone` copies scalars through this constructor, so this branch must come before the
  // clone; without it the two would call each other without end.
  if (!owns_heap(other.kind_)) {
    copy_scalar(other);
    return;
  }
  Value copy = value_clone(other);
  steal(copy);
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is finished before the target changes, so a failed allocation leaves the old value
    // intact.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void detach_nested(Value& v, std::vector<Value>& out) {
  switch (v.kind_) {
    case ValueKind::List:
      // Only a list nests without bound; any other item is taken apart here, one level down, so
      // a list of 400,000 paths or nodes frees them in place instead of moving each to `out`.
      for (Value& item : v.list_) {
        if (item.kind() == ValueKind::List) {
          out.push_back(std::move(item));
        } else if (is_container(item.kind())) {
          // The nested call stops after one level, since for anything but a list it only moves map
          // contents to `out`. Destroying the item leaves Null, which the vector's own destructor
          // then skips.
          detach_nested(item, out);
          item.destroy_shallow();
        }
      }
      break;
    case ValueKind::Map:
      detach_map(v.map_, out);
      break;
    case ValueKind::Node:
      detach_map(v.node_->properties, out);
      break;
    case ValueKind::Relationship:
      detach_map(v.rel_->properties, out);
      break;
    case ValueKind::Path:
      for (NodeValue& n : v.path_->nodes) detach_map(n.properties, out);
      for (RelValue& r : v.path_->rels) detach_map(r.properties, out);
      break;
    default:
      break;
  }
}

void Value::destroy_shallow() noexcept {
  switch (kind_) {
    case ValueKind::String:
      delete[] text_.data;
      break;
    case ValueKind::List:
      // This runs every item's destructor, so `detach_nested` must come first; nested lists left
      // in place would be destroyed recursively.
      list_.~vector();
      break;
    case ValueKind::Map:
      map_.~PropMap();
      break;
    case ValueKind::Node:
      delete node_;
      break;
    case ValueKind::Relationship:
      delete rel_;
      break;
    case ValueKind::Path:
      delete path_;
      break;
    default:
      break;
  }
  // The Null tag keeps the value's own destructor from freeing the payload a second time.
  kind_ = ValueKind::Null;
}

void Value::destroy() noexcept {
  if (!is_container(kind_)) {
    destroy_shallow();
    return;
  }
  // Nested containers are moved out to an explicit stack before their parent is freed, so no
  // destructor ever recurses more than one level.
  std::vector<Value> pending;
  detach_nested(*this, pending);
  destroy_shallow();
  while (!pending.empty()) {
    // The value is moved to a local because `detach_nested` pushes to `pending` and may reallocate
    // it, which would break a reference to its last element. In a chain of singly nested lists
    // `pending` never holds more than one value.
    Value v = std::move(pending.back());
    pending.pop_back();
    detach_nested(v, pending);
    v.destroy_shallow();
  }
}

Value value_clone(const Value& v) {
  // Copies one level. A list becomes a vector of the same length filled with Nulls for the loop
  // below to replace; a node or relationship copies its texts but shares its property map.
  auto shallow = [](const Value& src) -> Value {
    switch (src.kind()) {
      case ValueKind::String:
        return Value::string(src.as_string());
      case ValueKind::Node:
        return Value::node(src.as_node());
      case ValueKind::Relationship:
        return Value::relationship(src.as_relationship());
      case ValueKind::Path:
        return Value::path(src.as_path());
      case ValueKind::Map:
        return Value::map(src.as_map());
      case ValueKind::List:
        return Value::list(std::vector<Value>(src.as_list().size()));
      default:
        return Value(src);
    }
  };
  Value root = shallow(v);
  if (v.kind() != ValueKind::List) return root;
  // Lists are the only payload that nests values by ownership: copy them with an explicit stack.
  // Each destination vector is sized before its children are queued, so the pointers stay valid.
  struct Task {
    const Value* src;
    Value* dst;
  };
  std::vector<Task> stack{{&v, &root}};
  while (!stack.empty()) {
    Task t = stack.back();
    stack.pop_back();
    const auto& items = t.src->as_list();
    auto& out = t.dst->list_;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // For [1, [2]] the root starts as [Null, Null]; the first pass makes it [1, [Null]] and
      // queues the inner list, and the second pass puts 2 there.
      out[i] = shallow(items[i]);
      if (items[i].kind() == ValueKind::List) stack.push_back({&items[i], &out[i]});
    }
  }
  return root;
}

// ---- property maps ----------------------------------------------------------------------------

PropMap prop_map_from_pairs(std::vector<PropEntry> pairs) {
  // An empty map is always the null handle here, so two maps built from no pairs compare equal in
  // `same_handle`.
  if (pairs.empty()) return PropMap();
  if (pairs.size() >= 2) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const PropEntry& a, const PropEntry& b) {
      return std::string_view(a.name) < std::string_view(b.name);
    });
    // `write` is the last kept entry. From a=1, a=2, b=3 the second a overwrites slot 0 and b
    // moves to slot 1, so two entries remain. Stable sorting is what makes the later a win.
    std::size_t write = 0;
    for (std::size_t read = 1; read < pairs.size(); ++read) {
      if (pairs[read].name == pairs[write].name) {
        pairs[write] = std::move(pairs[read]);
      } else {
        ++write;
        if (write != read) pairs[write] = std::move(pairs[read]);
      }
    }
    pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(write + 1), pairs.end());
  }
  // Builders collect entries by pushing: a map kept by many values should not keep the slack.
  if (pairs.capacity() - pairs.size() > pairs.size() / 4) pairs.shrink_to_fit();
  auto* rep = new PropMapRep;
  rep->entries = std::move(pairs);
  for (const PropEntry& entry : rep->entries) {
    rep->expanded = saturating_add(rep->expanded, value_expanded_count(entry.value));
  }
  // A new rep starts with one reference, which this handle adopts without an increment.
  return PropMap(rep);
}

namespace {

// The position of the last entry not greater than `name`, for n > 0.
std::size_t search_base(std::span<const PropEntry> entries, std::string_view name) {
  // The answer stays within `size` entries from `base`. For d among a, c, e, g: e is too large, c
  // fits, and the result is 1. A name before all others also gives 0, so callers must compare the
  // name found.
  std::size_t base = 0;
  std::size_t size = entries.size();
  while (size > 1) {
    std::size_t mid = base + size / 2;
    if (std::string_view(entries[mid].name) <= name) base = mid;
    size -= size / 2;
  }
  return base;
}

}  // namespace

const Value* prop_map_lookup(std::span<const PropEntry> entries, std::string_view name) {
  if (entries.empty()) return nullptr;
  const PropEntry& e = entries[search_base(entries, name)];
  return e.name == name ? &e.value : nullptr;
}

void prop_map_set(PropMap& map, std::string_view name, Value value) {
  if (map.rep_ == nullptr) {
    map.rep_ = new PropMapRep;
  } else if (map.rep_->refs.load(std::memory_order_acquire) != 1) {
    auto* copy = new PropMapRep;
    copy->entries = map.rep_->entries;
    copy->expanded = map.rep_->expanded;
    // `old` gives up the shared reference through the destructor, since the other holders may have
    // left meanwhile and this one may be the last.
    PropMap old(std::exchange(map.rep_, copy));
  }
  map.rep_->digest.store(0, std::memory_order_relaxed);
  auto& entries = map.rep_->entries;
  std::uint64_t& expanded = map.rep_->expanded;
  // Counted before the move below, which would leave `value` Null with a count of 1.
  const std::uint64_t added = value_expanded_count(value);
  if (!entries.empty()) {
    std::size_t base = search_base(entries, name);
    if (entries[base].name == name) {
      // A saturated count stays saturated: what it lost is not known.
      if (expanded != UINT64_MAX) expanded -= value_expanded_count(entries[base].value);
      expanded = saturating_add(expanded, added);
      entries[base].value = std::move(value);
      return;
    }
    // The base is normally the entry before the new name, so the insertion goes after it: c into
    // b, d lands at 1. A name smaller than all others stays at 0.
    if (std::string_view(entries[base].name) < name) ++base;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(base),
                   PropEntry{std::string(name), std::move(value)});
    expanded = saturating_add(expanded, added);
    return;
  }
  // `search_base` needs at least one entry, so the first entry of a map takes this path.
  entries.push_back(PropEntry{std::string(name), std::move(value)});
  expanded = saturating_add(expanded, added);
}

Value value_property_get(const Value& value, std::string_view name) {
  const Value* hit = nullptr;
  switch (value.kind()) {
    case ValueKind::Node:
      hit = prop_map_lookup(value.as_node().properties, name);
      break;
    case ValueKind::Relationship:
      hit = prop_map_lookup(value.as_relationship().properties, name);
      break;
    case ValueKind::Map:
      hit = prop_map_lookup(value.as_map(), name);
      break;
    default:
      break;
  }
  // The result owns its data and may outlive `value`. A stored Null and a missing name look the
  // same to the caller.
  return hit != nullptr ? value_clone(*hit) : Value();
}

}  // namespace tarnel::engine
