#pragma once
// The document of one saved-query store file and the lists the saved-query listings answer with.
//
//   StoreFile          {version: u32, graph_path: string | null, graph_label: string,
//                       saved: [SavedQuery], history: [HistoryEntry]}
//   SavedQuery         {name: string, query: string, saved_at: u64}
//   HistoryEntry       {query: string, ran_at: u64}
//
// Reading is lenient about what it does not know and strict about what it does: keys in any order,
// undeclared keys skipped with their values at every level, a declared key twice refused with
// "duplicate field `saved`", a required key never given refused with "missing field `graph_label`"
// once the object has closed. "graph_path" may be left out or null (no path); "saved" and
// "history" may be left out (empty lists) but not be null. Each record may also be an array of its
// values in declaration order: a store file needs at least its first three ("invalid length 2,
// expected struct StoreFile with 5 elements"), a saved query all three, a history entry both; a
// longer array is refused by the reader. Any other value where a record stands is "invalid type:
// {found}, expected struct StoreFile" ("struct SavedQuery", "struct HistoryEntry"). Every refusal
// carries the reader's " at line L column C", and nothing of a refused document is returned.
//
// Any version is read; the store decides what it accepts. The writers put keys in declaration
// order, an absent path as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::server {

// The version the store writes into every file it creates or rewrites.
inline constexpr std::uint32_t kQueryStoreFileVersion = 1;

struct SavedQuery {
  std::string name;
  // The Cypher text.
  std::string query;
  // Unix seconds.
  std::uint64_t saved_at = 0;

  friend bool operator==(const SavedQuery&, const SavedQuery&) = default;
};

// One recently run query.
struct QueryHistoryEntry {
  std::string query;
  // Unix seconds.
  std::uint64_t ran_at = 0;

  friend bool operator==(const QueryHistoryEntry&, const QueryHistoryEntry&) = default;
};

struct StoreFile {
  std::uint32_t version = kQueryStoreFileVersion;
  std::optional<std::string> graph_path;
  std::string graph_label;
  std::vector<SavedQuery> saved;
  std::vector<QueryHistoryEntry> history;

  friend bool operator==(const StoreFile&, const StoreFile&) = default;
};

const engine::json::Record<SavedQuery>& json_record(engine::json::Tag<SavedQuery>);
const engine::json::Record<QueryHistoryEntry>& json_record(engine::json::Tag<QueryHistoryEntry>);
const engine::json::Record<StoreFile>& json_record(engine::json::Tag<StoreFile>);

// The whole text of a store file, then nothing but whitespace.
[[nodiscard]] engine::json::DecodeResult<StoreFile> deserialize_store_file_from_json(
    std::string_view text);

// The compact text of a store file, keys in declaration order.
[[nodiscard]] std::string serialize_store_file_to_json(const StoreFile& file);

// The listings' arrays: one object per entry, in list order ({"name","query","saved_at"} and
// {"query","ran_at"}; sorted keys equal declaration order here).
[[nodiscard]] engine::json::Value serialize_saved_query_to_value(
    const std::vector<SavedQuery>& saved);
[[nodiscard]] engine::json::Value serialize_query_history_entry_to_value(
    const std::vector<QueryHistoryEntry>& history);

}  // namespace tarnel::server
