#include "engine/graph/io/container/map_columns.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/container/slot_backend.h"
#include "engine/graph/io/load_arena.h"
#include "engine/graph/storage/column_store/column_store_builder.h"

namespace tarnel::engine {
namespace {

// Rows a task of the survey and of the build takes.
constexpr std::uint32_t kMapChunkRows = std::uint32_t{1} << 13;

constexpr std::uint32_t kind_bit(ValueKind kind) {
  return std::uint32_t{1} << static_cast<int>(kind);
}

// Keys numbered in the order first met. A lookup first guesses that a map lists its keys where
// the previous map did.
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
  // The same for a key already numbered.
  [[nodiscard]] std::uint32_t known_number(InternedKey key, std::size_t position,
                                           const std::vector<std::uint32_t>& previous) const {
    if (position < previous.size() && keys_[previous[position]] == key) return previous[position];
    return numbers_.find(key.value())->second;
  }

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> numbers_;
  std::vector<InternedKey> keys_;
};

// What one chunk of a type's maps holds, by the chunk's own key numbers.
struct MapSurvey {
  bool refused = false;  // a Null value, or a node without a map
  MapKeyNumbers numbers;
  std::vector<std::uint32_t> masks;           // kinds met, by key number
  std::vector<std::uint64_t> present;         // maps holding the key
  std::vector<std::uint64_t> text_bytes;      // bytes of the key's string values
  std::unordered_set<std::uint64_t> follows;  // (a << 32) | b: a map lists b right after a
  std::uint32_t id_mask = 0;
  std::uint32_t title_mask = 0;
  std::uint64_t id_text_bytes = 0;
  std::uint64_t title_text_bytes = 0;
};

// One map-held type: its nodes in list order and, once surveyed, its store's shape.
struct MapTypePlan {
  std::string name;
  InternedKey type_key;
  std::vector<std::uint32_t> nodes;
  const NameTable<std::string>* declared = nullptr;
  bool spatial = false;
  std::vector<MapSurvey> surveys;  // one per chunk
  // Set once the surveys agree on a store.
  bool convert = false;
  MapKeyNumbers numbers;
  std::vector<std::uint16_t> slot_of_number;
  TypeSchemaHandle schema;
  std::vector<ColumnKind> kinds;  // by slot
  ColumnKind id_kind = ColumnKind::Mixed;
  ColumnKind title_kind = ColumnKind::Mixed;
  std::unique_ptr<ColumnStoreBuilder> builder;
  ColumnStoreHandle store;
};

std::uint32_t chunk_count_of(const MapTypePlan& plan) {
  return static_cast<std::uint32_t>((plan.nodes.size() + kMapChunkRows - 1) / kMapChunkRows);
}

void survey_chunk(const StableGraph& slots, const MapTypePlan& plan, std::uint32_t chunk,
                  MapSurvey& survey) {
  const std::size_t begin = std::size_t{chunk} * kMapChunkRows;
  const std::size_t end = std::min(plan.nodes.size(), begin + kMapChunkRows);
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> previous;
  for (std::size_t i = begin; i < end; ++i) {
    const NodeRecord* record = slots.node_weight(plan.nodes[i]);
    const OwnProperties* own = record == nullptr ? nullptr : record->own_properties();
    if (own == nullptr) {
      survey.refused = true;
      return;
    }
    current.clear();
    for (const auto& [key, value] : *own) {
      if (value.is_null()) {
        survey.refused = true;
        return;
      }
      const std::uint32_t n = survey.numbers.number_of(key, current.size(), previous);
      if (n >= survey.masks.size()) {
        survey.masks.resize(n + 1, 0);
        survey.present.resize(n + 1, 0);
        survey.text_bytes.resize(n + 1, 0);
      }
      survey.masks[n] |= kind_bit(value.kind());
      ++survey.present[n];
      if (value.kind() == ValueKind::String) survey.text_bytes[n] += value.as_string().size();
      current.push_back(n);
    }
    if (current != previous) {
      for (std::size_t k = 1; k < current.size(); ++k) {
        survey.follows.insert((std::uint64_t{current[k - 1]} << 32) | current[k]);
      }
      std::swap(current, previous);
    }
    survey.id_mask |= kind_bit(record->id().kind());
    survey.title_mask |= kind_bit(record->title().kind());
    if (record->id().kind() == ValueKind::String) {
      survey.id_text_bytes += record->id().as_string().size();
    }
    if (record->title().kind() == ValueKind::String) {
      survey.title_text_bytes += record->title().as_string().size();
    }
  }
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

// Joins the chunks' surveys and decides the store's columns; `convert` stays false when the type
// must keep its maps. Makes the builder, with each chunk's room for its texts.
void plan_map_type(MapTypePlan& plan) {
  std::vector<std::uint32_t> masks;
  std::vector<std::uint64_t> present;
  std::unordered_set<std::uint64_t> follows;
  std::uint32_t id_mask = 0;
  std::uint32_t title_mask = 0;
  const std::vector<std::uint32_t> none;
  std::vector<std::vector<std::uint32_t>> global_of(plan.surveys.size());
  for (std::size_t c = 0; c < plan.surveys.size(); ++c) {
    const MapSurvey& survey = plan.surveys[c];
    if (survey.refused) return;
    for (std::uint32_t n = 0; n < survey.numbers.size(); ++n) {
      const std::uint32_t g = plan.numbers.number_of(survey.numbers.key(n), 0, none);
      global_of[c].push_back(g);
      if (g >= masks.size()) {
        masks.resize(g + 1, 0);
        present.resize(g + 1, 0);
      }
      masks[g] |= survey.masks[n];
      present[g] += survey.present[n];
    }
    for (const std::uint64_t pair : survey.follows) {
      const std::uint64_t first = global_of[c][pair >> 32];
      const std::uint64_t second = global_of[c][pair & 0xffffffffU];
      follows.insert((first << 32) | second);
    }
    id_mask |= survey.id_mask;
    title_mask |= survey.title_mask;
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
  plan.builder = std::make_unique<ColumnStoreBuilder>(
      plan.schema, plan.kinds, plan.id_kind, plan.title_kind,
      static_cast<std::uint32_t>(plan.nodes.size()), kMapChunkRows);
  for (std::size_t c = 0; c < plan.surveys.size(); ++c) {
    const MapSurvey& survey = plan.surveys[c];
    const auto chunk = static_cast<std::uint32_t>(c);
    for (std::uint32_t n = 0; n < survey.numbers.size(); ++n) {
      plan.builder->reserve_text(plan.slot_of_number[global_of[c][n]], chunk, survey.text_bytes[n]);
    }
    plan.builder->reserve_text(plan.kinds.size(), chunk, survey.id_text_bytes);
    plan.builder->reserve_text(plan.kinds.size() + 1, chunk, survey.title_text_bytes);
  }
  plan.surveys.clear();
  plan.convert = true;
}

// Fills the chunk's rows in list order, each node's map moved into the store and freed before the
// next row, and points each node at its row.
void build_chunk(StableGraph& slots, MapTypePlan& plan, std::uint32_t chunk) {
  const auto begin = static_cast<std::uint32_t>(std::size_t{chunk} * kMapChunkRows);
  const auto end = static_cast<std::uint32_t>(
      std::min<std::size_t>(plan.nodes.size(), std::size_t{begin} + kMapChunkRows));
  ColumnStoreBuilder& builder = *plan.builder;
  std::vector<std::uint32_t> current;
  std::vector<std::uint32_t> previous;
  for (std::uint32_t row = begin; row < end; ++row) {
    NodeRecord* record = slots.node_weight_mut(plan.nodes[row]);
    OwnProperties* own = record->own_properties_mut();
    current.clear();
    for (auto& [key, value] : *own) {
      const std::uint32_t n = plan.numbers.known_number(key, current.size(), previous);
      current.push_back(n);
      builder.set_cell(row, plan.slot_of_number[n], std::move(value));
    }
    std::swap(current, previous);
    record->set_row(row);
    builder.set_id(row, record->take_id());
    builder.set_title(row, record->take_title());
  }
}

std::vector<MapTypePlan> map_type_plans(const DirGraph& graph, const ColumnStoreTable& table) {
  std::vector<MapTypePlan> plans;
  for (const auto& [name, chunks] : graph.type_index.live) {
    (void)chunks;
    const InternedKey type_key = InternedKey::of(name);
    if (table.contains(type_key.value())) continue;
    const auto list = type_index_lookup(graph.type_index, name);
    if (!list || list->size() == 0 || list->size() > 0xffffffffU) continue;
    MapTypePlan& plan = plans.emplace_back();
    plan.name = name;
    plan.type_key = type_key;
    plan.nodes = node_list_to_vec(*list);
    if (const auto found = graph.node_type_metadata->find(name);
        found != graph.node_type_metadata->end()) {
      plan.declared = &found->second;
    }
    plan.spatial = graph.declarations.spatial_configs.contains(name);
    plan.surveys.resize(chunk_count_of(plan));
  }
  return plans;
}

// Every (plan, chunk) pair of the plans, for one flat parallel loop.
std::vector<std::pair<std::size_t, std::uint32_t>> plan_chunks(
    const std::vector<MapTypePlan>& plans, bool converting_only) {
  std::vector<std::pair<std::size_t, std::uint32_t>> out;
  for (std::size_t p = 0; p < plans.size(); ++p) {
    if (converting_only && !plans[p].convert) continue;
    for (std::uint32_t c = 0; c < chunk_count_of(plans[p]); ++c) out.emplace_back(p, c);
  }
  return out;
}

}  // namespace

void columnarise_map_nodes(DirGraph& graph) {
  with_slot_backend(graph, [&](StableGraph& slots, ColumnStoreTable& table) {
    std::vector<MapTypePlan> plans = map_type_plans(graph, table);
    if (plans.empty()) return;
    load_arena().execute([&] {
      const auto surveyed = plan_chunks(plans, false);
      tbb::parallel_for(std::size_t{0}, surveyed.size(), [&](std::size_t i) {
        const auto [p, c] = surveyed[i];
        survey_chunk(slots, plans[p], c, plans[p].surveys[c]);
      });
      tbb::parallel_for(std::size_t{0}, plans.size(), [&](std::size_t p) {
        plan_map_type(plans[p]);
        plans[p].surveys = {};
      });
      const auto built = plan_chunks(plans, true);
      tbb::parallel_for(std::size_t{0}, built.size(), [&](std::size_t i) {
        const auto [p, c] = built[i];
        build_chunk(slots, plans[p], c);
      });
      // The columns are made side by side: joining a string column's chunks copies its texts.
      std::vector<std::pair<std::size_t, std::size_t>> columns;
      for (std::size_t p = 0; p < plans.size(); ++p) {
        if (!plans[p].convert) continue;
        for (std::size_t i = 0; i < plans[p].builder->column_count(); ++i)
          columns.emplace_back(p, i);
      }
      tbb::parallel_for(std::size_t{0}, columns.size(), [&](std::size_t k) {
        plans[columns[k].first].builder->finish_column(columns[k].second);
      });
      tbb::parallel_for(std::size_t{0}, plans.size(), [&](std::size_t p) {
        if (!plans[p].convert) return;
        plans[p].store = std::make_shared<ColumnStore>(std::move(*plans[p].builder).finish());
        plans[p].builder.reset();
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
