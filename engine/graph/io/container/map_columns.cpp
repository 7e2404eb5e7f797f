#include "engine/graph/io/container/map_columns.h"

#include <oneapi/tbb/parallel_for.h>

#include <bit>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/storage/column_store/column_store_builder.h"

namespace tarnel::engine {
namespace {

// The keys of one type's maps, numbered in the order first met, with the lookup of a key's number
// that guesses first that a map lists its keys where the previous one did.
class MapKeyNumbers {
 public:
  [[nodiscard]] std::size_t size() const { return keys_.size(); }
  [[nodiscard]] InternedKey key(std::uint32_t number) const { return keys_[number]; }

  // The number of `key`, the `position`th key of its map; `previous` is the previous map's list.
  std::uint32_t number_of(InternedKey key, std::size_t position,
                          const std::vector<std::uint32_t>& previous) {
    if (position < previous.size() && keys_[previous[position]] == key) return previous[position];
    const auto [at, added] =
        numbers_.try_emplace(key.value(), static_cast<std::uint32_t>(keys_.size()));
    if (added) keys_.push_back(key);
    return at->second;
  }

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> numbers_;
  std::vector<InternedKey> keys_;
};

// One map-held type: its nodes in list order and, once surveyed, its store's shape.
struct MapTypePlan {
  std::string name;
  InternedKey type_key;
  std::vector<std::uint32_t> nodes;
  const NameTable<std::string>* declared = nullptr;
  bool spatial = false;
  // Filled by the survey.
  bool convert = false;
  MapKeyNumbers numbers;
  std::vector<std::uint16_t> slot_of_number;
  TypeSchemaHandle schema;
  std::vector<ColumnKind> kinds;  // by slot
  ColumnKind id_kind = ColumnKind::Mixed;
  ColumnKind title_kind = ColumnKind::Mixed;
  ColumnStoreHandle store;
};

constexpr std::uint32_t kind_bit(ValueKind kind) {
  return std::uint32_t{1} << static_cast<int>(kind);
}

// The kind of a column holding values of the kinds in `mask`, with Null counted as no value.
ColumnKind kind_for_mask(std::uint32_t mask) {
  mask &= ~kind_bit(ValueKind::Null);
  if (mask == 0) return ColumnKind::String;
  if (std::popcount(mask) != 1) return ColumnKind::Mixed;
  return column_kind_holding(static_cast<ValueKind>(std::countr_zero(mask)));
}

// A column order every map's key order follows, lowest first-met number first among the free
// keys; none when the maps' orders disagree.
std::optional<std::vector<std::uint32_t>> agreed_key_order(
    std::size_t count, const std::unordered_set<std::uint64_t>& follows) {
  std::vector<std::vector<std::uint32_t>> after(count);
  std::vector<std::uint32_t> before_count(count, 0);
  for (const std::uint64_t pair : follows) {
    const auto first = static_cast<std::uint32_t>(pair >> 32);
    const auto second = static_cast<std::uint32_t>(pair & 0xffffffffU);
    after[first].push_back(second);
    ++before_count[second];
  }
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> free;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (before_count[n] == 0) free.push(n);
  }
  std::vector<std::uint32_t> order;
  order.reserve(count);
  while (!free.empty()) {
    const std::uint32_t n = free.top();
    free.pop();
    order.push_back(n);
    for (const std::uint32_t next : after[n]) {
      if (--before_count[next] == 0) free.push(next);
    }
  }
  if (order.size() != count) return std::nullopt;
  return order;
}

// Whether a columnar node of the type would show a name its map does not hold.
bool derives_names(const MapTypePlan& plan, const std::vector<std::uint64_t>& present) {
  if (plan.spatial) return true;
  if (plan.declared == nullptr) return false;
  for (const char* name : {"name", "node_type", "label"}) {
    if (!plan.declared->contains(name)) continue;
    const InternedKey key = InternedKey::of(name);
    bool everywhere = false;
    for (std::uint32_t n = 0; n < plan.numbers.size(); ++n) {
      if (plan.numbers.key(n) == key) everywhere = present[n] == plan.nodes.size();
    }
    if (!everywhere) return true;
  }
  return false;
}

// Reads the type's maps and decides the store's columns; `convert` stays false when the type
// must keep its maps.
void survey_map_type(const StableGraph& slots, MapTypePlan& plan) {
  std::unordered_set<std::uint64_t> follows;
  std::vector<std::uint32_t> masks;
  std::vector<std::uint64_t> present;
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> previous;
  std::uint32_t id_mask = 0;
  std::uint32_t title_mask = 0;
  for (const std::uint32_t node : plan.nodes) {
    const NodeRecord* record = slots.node_weight(node);
    if (record == nullptr) return;
    const OwnProperties* own = record->own_properties();
    if (own == nullptr) return;
    current.clear();
    for (const auto& [key, value] : *own) {
      if (value.is_null()) return;
      const std::uint32_t n = plan.numbers.number_of(key, current.size(), previous);
      if (n >= masks.size()) {
        masks.resize(n + 1, 0);
        present.resize(n + 1, 0);
      }
      masks[n] |= kind_bit(value.kind());
      ++present[n];
      current.push_back(n);
    }
    if (current != previous) {
      for (std::size_t i = 1; i < current.size(); ++i) {
        follows.insert((std::uint64_t{current[i - 1]} << 32) | current[i]);
      }
      std::swap(current, previous);
    }
    id_mask |= kind_bit(record->id().kind());
    title_mask |= kind_bit(record->title().kind());
  }
  if (plan.numbers.size() > 0xffff || derives_names(plan, present)) return;
  auto order = agreed_key_order(plan.numbers.size(), follows);
  if (!order) return;

  std::unordered_map<std::uint64_t, std::string_view> declared_types;
  if (plan.declared != nullptr) {
    for (const auto& [name, type] : *plan.declared) {
      declared_types.emplace(InternedKey::of(name).value(), type);
    }
  }
  auto schema = std::make_shared<TypeSchema>();
  plan.slot_of_number.assign(plan.numbers.size(), 0);
  for (const std::uint32_t n : *order) {
    const InternedKey key = plan.numbers.key(n);
    const auto slot = schema->keyset_insert_u64(key);
    if (!slot) return;
    plan.slot_of_number[n] = *slot;
    ColumnKind kind = kind_for_mask(masks[n]);
    // A declared type names the column's kind; values of another kind keep it Mixed.
    if (const auto it = declared_types.find(key.value());
        it != declared_types.end() && typed_column_for_type_name(it->second).kind() != kind) {
      kind = ColumnKind::Mixed;
    }
    plan.kinds.push_back(kind);
  }
  plan.schema = std::move(schema);
  plan.id_kind = kind_for_mask(id_mask);
  plan.title_kind = kind_for_mask(title_mask);
  plan.convert = true;
}

// Fills the type's store row by row in list order, each node's map moved into it and freed
// before the next row, and points each node at its row.
void build_map_type(StableGraph& slots, MapTypePlan& plan) {
  ColumnStoreBuilder builder(plan.schema, plan.kinds, plan.id_kind, plan.title_kind,
                             static_cast<std::uint32_t>(plan.nodes.size()));
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> previous;
  for (std::uint32_t row = 0; row < plan.nodes.size(); ++row) {
    NodeRecord* record = slots.node_weight_mut(plan.nodes[row]);
    OwnProperties* own = record->own_properties_mut();
    current.clear();
    for (auto& [key, value] : *own) {
      const std::uint32_t n = plan.numbers.number_of(key, current.size(), previous);
      current.push_back(n);
      builder.set_cell(row, plan.slot_of_number[n], std::move(value));
    }
    std::swap(current, previous);
    builder.set_id(row, Value(record->id()));
    builder.set_title(row, Value(record->title()));
    record->set_row(row);
    record->set_id(Value::null());
    record->set_title(Value::null());
  }
  plan.store = std::make_shared<ColumnStore>(std::move(builder).finish());
}

// The Memory or Mapped backend's slot graph and column-store table, writable in place: the
// loading thread holds the only reference.
template <class Visit>
void with_map_backend(DirGraph& graph, Visit&& visit) {
  if (auto* memory = std::get_if<MemoryGraphHandle>(&graph.backend.handle)) {
    visit((*memory)->graph, (*memory)->column_stores);
  } else if (auto* mapped = std::get_if<MappedGraphHandle>(&graph.backend.handle)) {
    visit((*mapped)->graph, (*mapped)->column_stores);
  }
}

}  // namespace

void columnarise_map_nodes(DirGraph& graph) {
  with_map_backend(graph, [&](StableGraph& slots, ColumnStoreTable& table) {
    std::vector<MapTypePlan> plans;
    for (const auto& [name, chunks] : graph.type_index.live) {
      (void)chunks;
      const InternedKey type_key = InternedKey::of(name);
      if (table.contains(type_key.value())) continue;
      const auto list = type_index_lookup(graph.type_index, name);
      if (!list || list->size() == 0) continue;
      MapTypePlan& plan = plans.emplace_back();
      plan.name = name;
      plan.type_key = type_key;
      plan.nodes.reserve(static_cast<std::size_t>(list->size()));
      for (auto it = list->begin(); it != list->end(); ++it) plan.nodes.push_back(*it);
      if (const auto it = graph.node_type_metadata->find(name);
          it != graph.node_type_metadata->end()) {
        plan.declared = &it->second;
      }
      plan.spatial = graph.declarations.spatial_configs.contains(name);
    }
    if (plans.empty()) return;
    load_arena().execute([&] {
      tbb::parallel_for(std::size_t{0}, plans.size(), [&](std::size_t i) {
        survey_map_type(slots, plans[i]);
        if (plans[i].convert) build_map_type(slots, plans[i]);
      });
    });
    std::shared_ptr<NameTable<TypeSchemaHandle>> schemas;
    for (MapTypePlan& plan : plans) {
      if (!plan.store) continue;
      if (!schemas) schemas = std::make_shared<NameTable<TypeSchemaHandle>>(*graph.type_schemas);
      (*schemas)[plan.name] = plan.store->schema;
      table[plan.type_key.value()] = std::move(plan.store);
    }
    if (schemas) graph.type_schemas = std::move(schemas);
  });
}

}  // namespace tarnel::engine
