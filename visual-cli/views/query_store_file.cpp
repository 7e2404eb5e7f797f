/*
 * Binds the store file's structs to their JSON keys with one record per type, and routes reading,
 * writing and the listing arrays through the JSON library. The text functions handle a whole
 * StoreFile, while the two list functions build value trees from just its saved or history
 * entries. No file is opened here and no version is judged.
 */
#include "visual-cli/views/query_store_file.h"

#include "engine/base/json/decode.h"
#include "engine/base/json/value_tree_encoder.h"
#include "engine/base/json/writer.h"

namespace tarnel::server {

namespace json = engine::json;

// The record is a function-local static: built on the first call, with initialisation guarded
// against concurrent callers, and alive afterwards, so the returned reference can be kept.
const json::Record<SavedQuery>& json_record(json::Tag<SavedQuery>) {
  static const auto record = json::Record<SavedQuery>("SavedQuery")
                                 .required("name", &SavedQuery::name)
                                 .required("query", &SavedQuery::query)
                                 .required("saved_at", &SavedQuery::saved_at);
  return record;
}

// The record is called "HistoryEntry", not after the struct; that text appears in decoding errors,
// so renaming it changes messages.
const json::Record<QueryHistoryEntry>& json_record(json::Tag<QueryHistoryEntry>) {
  static const auto record = json::Record<QueryHistoryEntry>("HistoryEntry")
                                 .required("query", &QueryHistoryEntry::query)
                                 .required("ran_at", &QueryHistoryEntry::ran_at);
  return record;
}

// The order of these calls is part of the format: it sets the order of written keys and the
// position of each value in the array form.
const json::Record<StoreFile>& json_record(json::Tag<StoreFile>) {
  static const auto record = json::Record<StoreFile>("StoreFile")
                                 .required("version", &StoreFile::version)
                                 .optional("graph_path", &StoreFile::graph_path)
                                 .required("graph_label", &StoreFile::graph_label)
                                 .defaulted("saved", &StoreFile::saved)
                                 .defaulted("history", &StoreFile::history);
  return record;
}

// For example, {"version":7,"graph_label":"g"} decodes to version 7 with no path and two empty
// lists.
json::DecodeResult<StoreFile> deserialize_store_file_from_json(std::string_view text) {
  return json::decode_text<StoreFile>(text);
}

std::string serialize_store_file_to_json(const StoreFile& file) {
  return json::write_compact([&](json::JsonWriter& w) { return json::encode(w, file); });
}

namespace {

// A list of records as a value-tree array; the records' writers cannot fail.
template <class T>
json::Value query_store_list_tree(const std::vector<T>& items) {
  // Encoding yields a result that may hold an error, so it is tested before use; an empty array
  // stands in for one.
  auto tree = json::to_value(items);
  return tree ? std::move(*tree) : json::Value(json::Array{});
}

}  // namespace

json::Value serialize_saved_query_to_value(const std::vector<SavedQuery>& saved) {
  return query_store_list_tree(saved);
}

json::Value serialize_query_history_entry_to_value(const std::vector<QueryHistoryEntry>& history) {
  return query_store_list_tree(history);
}

}  // namespace tarnel::server
