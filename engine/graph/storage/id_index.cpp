/*
 * Resolves id values to node indexes through chains of hash tables, and manages the tables built
 * per node type. Base bodies are made from a type's pairs and published under the lock; later
 * changes are stacked on top as new layers, so a published index is replaced and not modified.
 * Queries look for a built index first and turn to the index file only when the type is not stale.
 * Lenient and exact lookups share the same tables and differ in which numeric kinds they try.
 * Functions that touch the stale set or the file pointer do so outside the lock, relying on
 * writers holding the graph exclusively.
 */
#include "engine/graph/storage/id_index.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include <fmt/format.h>

namespace tarnel::engine {
namespace {

// Shared by every graph of the process.
std::atomic<std::uint64_t> duplicate_warnings{0};

bool in_u32(std::int64_t v) { return v >= 0 && v <= 0xFFFFFFFFll; }

// Converting a double outside the int64 range is undefined, so the ends are clamped first. The
// upper literal rounds to 2^63 as a double, hence >=: 2^63 itself does not fit.
std::int64_t saturating_i64(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

bool integral(double f) { return !std::isnan(f) && std::trunc(f) == f; }

std::optional<std::uint32_t> find_value(const GeneralIdBody& body, const Value& id) {
  auto it = body.find(id);
  if (it == body.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> find_key(const IntegerIdBody& body, std::uint32_t key) {
  auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  return it->second;
}

void warn_duplicates(std::size_t d, std::string_view type_name) {
  // fetch_add gives each call its own number even when types are built concurrently: 0 to 4 print
  // the details, 5 prints the closing note, and from 6 on the line stays empty and nothing is
  // written.
  const std::uint64_t before = duplicate_warnings.fetch_add(1);
  std::string line;
  if (before < 5) {
    line = fmt::format(
        "warning: {} duplicate id(s) on type '{}' \u2014 `MATCH (n {{id: \u2026}})` returns only "
        "one node per id. ids must be unique; use MERGE or dedupe the input.\n",
        d, type_name);
  } else if (before == 5) {
    line = "warning: further duplicate-id warnings suppressed.\n";
  }
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::optional<std::uint32_t> body_lookup_lenient(const IdIndexBody& body, const Value& id) {
  if (const auto* general = std::get_if<GeneralIdBody>(&body)) {
    // The id as given wins over its converted forms, which matters when a table holds the same
    // number under two kinds. A lookup of 5.0 tries the float itself, then Int64 5, then UniqueId
    // 5; 5.5 stops after the first try.
    if (auto hit = find_value(*general, id)) return hit;
    switch (id.kind()) {
      case ValueKind::Int64:
        if (!in_u32(id.as_int64())) return std::nullopt;
        return find_value(*general, Value::unique_id(static_cast<std::uint32_t>(id.as_int64())));
      case ValueKind::Float64: {
        if (!integral(id.as_float64())) return std::nullopt;
        const std::int64_t n = saturating_i64(id.as_float64());
        if (auto hit = find_value(*general, Value::int64(n))) return hit;
        if (!in_u32(n)) return std::nullopt;
        return find_value(*general, Value::unique_id(static_cast<std::uint32_t>(n)));
      }
      case ValueKind::UniqueId:
        return find_value(*general, Value::int64(id.as_unique_id()));
      default:
        return std::nullopt;
    }
  }
  const auto& integer = std::get<IntegerIdBody>(body);
  switch (id.kind()) {
    case ValueKind::UniqueId:
      return find_key(integer, id.as_unique_id());
    case ValueKind::Int64:
      // The range check must precede the narrowing cast: 4294967296 would otherwise wrap to 0 and
      // find the node of id 0.
      if (!in_u32(id.as_int64())) return std::nullopt;
      return find_key(integer, static_cast<std::uint32_t>(id.as_int64()));
    case ValueKind::Float64: {
      // Saturating before the checks does no harm: 1e300 becomes the int64 maximum, which in_u32
      // then rejects.
      const std::int64_t n = saturating_i64(id.as_float64());
      if (!integral(id.as_float64()) || !in_u32(n)) return std::nullopt;
      return find_key(integer, static_cast<std::uint32_t>(n));
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::uint32_t> body_lookup_exact(const IdIndexBody& body, const Value& id) {
  if (const auto* general = std::get_if<GeneralIdBody>(&body)) return find_value(*general, id);
  // An integer table stands for UniqueId ids alone, so Int64 5 misses here even when key 5 is
  // present.
  if (id.kind() != ValueKind::UniqueId) return std::nullopt;
  return find_key(std::get<IntegerIdBody>(body), id.as_unique_id());
}

std::optional<std::uint32_t> id_index_lookup(const IdIndex& index, const Value& id, bool lenient) {
  // Goes from the newest layer down, and the first layer that knows the id decides. A removal
  // marker ends the walk, since going on would bring back the older entry beneath it.
  for (const IdIndex* layer = &index; layer != nullptr; layer = layer->parent.get()) {
    auto hit = lenient ? body_lookup_lenient(layer->body, id) : body_lookup_exact(layer->body, id);
    if (layer->parent == nullptr) return hit;
    if (hit) {
      if (*hit == kRemovedId) return std::nullopt;
      return hit;
    }
  }
  return std::nullopt;
}

std::size_t id_index_body_size(const IdIndexBody& body) {
  return std::visit([](const auto& table) { return table.size(); }, body);
}

std::uint64_t id_index_count(const IdIndex& index) {
  if (index.parent == nullptr) return index.base_count;
  std::int64_t c = static_cast<std::int64_t>(id_index_count(*index.parent));
  // Corrects the parent's count for each changed id: plus one if it has a node now, minus one if
  // the parent already had it. Over a parent of 10 ids, a new id gives +1, a removed one -1 and a
  // moved one 0, leaving 10. Removing an id the parent lacks changes nothing.
  auto account = [&](const Value& id, std::uint32_t node) {
    if (node != kRemovedId) ++c;
    if (id_index_lookup(*index.parent, id, true)) --c;
  };
  if (const auto* general = std::get_if<GeneralIdBody>(&index.body)) {
    for (const auto& [id, node] : *general) account(id, node);
  } else {
    for (const auto& [key, node] : std::get<IntegerIdBody>(index.body)) {
      account(Value::unique_id(key), node);
    }
  }
  return c < 1 ? 0 : static_cast<std::uint64_t>(c);
}

IdIndexBody build_id_index_body(const std::vector<std::pair<Value, std::uint32_t>>& pairs,
                                std::string_view type_name) {
  // No pairs means a general table, as there is no id kind to go by.
  bool all_unique = !pairs.empty();
  for (const auto& [id, node] : pairs) all_unique = all_unique && id.kind() == ValueKind::UniqueId;
  IdIndexBody body;
  if (all_unique) {
    IntegerIdBody table;
    table.reserve(pairs.size());
    for (const auto& [id, node] : pairs) table.insert_or_assign(id.as_unique_id(), node);
    body = std::move(table);
  } else {
    GeneralIdBody table;
    table.reserve(pairs.size());
    for (const auto& [id, node] : pairs) table.insert_or_assign(id, node);
    body = std::move(table);
  }
  // Repeated ids collapse in the table, so the size difference counts them: UniqueIds 7, 8, 7
  // leave 2 entries and d = 1, with 7 mapped to its last node.
  const std::size_t d = pairs.size() - id_index_body_size(body);
  if (d > 0) warn_duplicates(d, type_name);
  return body;
}

std::shared_ptr<const IdIndex> id_index_find(const IdIndexes& indexes, std::string_view name) {
  std::shared_lock lock(indexes.lock);
  auto it = indexes.built.find(name);
  // The returned pointer shares ownership, so the caller can go on using the index after the lock
  // is released, even if a writer replaces it.
  return it == indexes.built.end() ? nullptr : it->second;
}

std::shared_ptr<const IdIndex> id_index_insert(const IdIndexes& indexes, std::string_view name,
                                               IdIndexBody body) {
  // Taken before the body is moved into the index.
  const std::uint64_t count = id_index_body_size(body);
  auto fresh = std::make_shared<const IdIndex>(IdIndex{std::move(body), count, nullptr});
  std::unique_lock lock(indexes.lock);
  auto [it, inserted] = indexes.built.try_emplace(std::string(name), std::move(fresh));
  return it->second;  // an index put in place meanwhile wins
}

std::optional<std::optional<std::uint32_t>> id_index_file_answer(const IdIndexes& indexes,
                                                                 std::string_view name,
                                                                 const Value& id) {
  // The outer optional tells whether the file can answer for this type, the inner one whether the
  // id was found. An empty inner value is therefore a final miss, and lookup_node_by_id does not
  // build an index for it.
  if (!indexes.file || indexes.stale_types.contains(name)) return std::nullopt;
  if (indexes.file->entry(name) == nullptr) return std::nullopt;
  return lookup_id_in_file(*indexes.file, name, id);
}

std::optional<IdLookupAnswer> id_index_lookup_value(const IdIndexes& indexes,
                                                    std::string_view type_name, const Value& id) {
  if (auto index = id_index_find(indexes, type_name)) {
    auto hit = id_index_lookup(*index, id, false);
    // The count goes through the entries of every change layer on each call; only a base layer has
    // it stored.
    return IdLookupAnswer{hit.has_value(), hit.value_or(0), id_index_count(*index)};
  }
  if (indexes.stale_types.contains(type_name) || !indexes.file) return std::nullopt;
  const IdIndexFileEntry* entry = indexes.file->entry(type_name);
  if (entry == nullptr) return std::nullopt;
  std::optional<std::uint32_t> hit;
  // Kind 1 payloads are searched by value; the others hold integer keys, so an id that is not a
  // UniqueId is a miss.
  if (entry->kind == 1) {
    if (auto map = indexes.file->general_payload_for_type(type_name, *entry)) {
      if (auto it = map->find(id); it != map->end()) hit = it->second;
    }
  } else if (id.kind() == ValueKind::UniqueId) {
    hit = integer_payload_lookup(*indexes.file, *entry, id.as_unique_id());
  }
  return IdLookupAnswer{hit.has_value(), hit.value_or(0), entry->count};
}

bool has_id_index(const IdIndexes& indexes, std::string_view type_name) {
  if (id_index_find(indexes, type_name)) return true;
  if (indexes.stale_types.contains(type_name)) return false;
  return indexes.file && indexes.file->entry(type_name) != nullptr;
}

void id_index_from_loaded(IdIndexes& indexes, std::unordered_map<std::string, IdIndexBody> loaded) {
  decltype(indexes.built) built;
  built.reserve(loaded.size());
  for (auto& [name, body] : loaded) {
    const std::uint64_t count = id_index_body_size(body);
    built.emplace(name, std::make_shared<const IdIndex>(IdIndex{std::move(body), count, nullptr}));
  }
  {
    std::unique_lock lock(indexes.lock);
    indexes.built = std::move(built);
  }
  indexes.stale_types.clear();
  indexes.file.reset();
}

void id_index_record_changes(IdIndexes& indexes, std::string_view type_name, IdIndexBody changes) {
  if (id_index_body_size(changes) == 0) return;
  std::unique_lock lock(indexes.lock);
  if (auto it = indexes.built.find(type_name); it != indexes.built.end()) {
    // The old index becomes the parent, and holders of a pointer to it still see the state before
    // the change. The base count stays 0 because id_index_count derives a change layer's count
    // from its parent.
    it->second = std::make_shared<const IdIndex>(IdIndex{std::move(changes), 0, it->second});
    return;
  }
  // The lock guards only the built table; the stale set and the file rest on the writer's
  // exclusive hold of the graph.
  lock.unlock();
  if (indexes.file && indexes.file->entry(type_name) != nullptr) {
    indexes.stale_types.emplace(type_name);
  }
}

}  // namespace tarnel::engine
