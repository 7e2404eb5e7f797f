/*
 * Runs the saved-query store's operations over one JSON file per graph. A change takes the store's
 * lock, reads the file with `query_store_open`, edits the decoded copy in memory and passes both
 * to `query_store_write`, which checks the file-count and size ceilings and then replaces the
 * file. A lookup goes through `query_store_load`, which holds the handle's mutex instead. Failures
 * come back as one error type whose kind tells a finished message from an I/O error.
 */
#include "visual-cli/saved_queries/store_operations.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/base/read_file.h"
#include "engine/base/white_space.h"
#include "visual-cli/saved_queries/store_listing.h"
#include "visual-cli/views/flushed_replace.h"

namespace tarnel::server {

namespace {

QueryStoreError store_message(std::string text) {
  return QueryStoreError{QueryStoreError::Kind::Message, std::move(text)};
}

QueryStoreError store_io(const engine::IoError& error) {
  return QueryStoreError{QueryStoreError::Kind::Io, error.message};
}

// A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value; it
// becomes 0 instead.
std::uint64_t store_now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Quoting and escaping are left to the JSON writer, since the text around the string is assembled
// by hand.
std::string store_json_string(std::string_view text) {
  return engine::json::write_compact([&](engine::json::JsonWriter& w) { return w.string(text); });
}

// The members of one list entry, each "key": value already written.
void store_append_entry(std::string& out, std::initializer_list<std::string> members) {
  out += "    {\n";
  bool first = true;
  for (const std::string& member : members) {
    // The comma goes before each member but the first, so none trails the last one, which JSON
    // forbids.
    if (!first) out += ",\n";
    first = false;
    out += "      " + member;
  }
  out += "\n    }";
}

// `members` appends one whole item; this function adds only the brackets, the separators and the
// closing indent, which suits a list sitting directly in the top-level object.
template <class T, class Members>
void store_append_list(std::string& out, const std::vector<T>& items, Members members) {
  // Falling through with no items would leave an empty line between the brackets.
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",\n";
    members(out, items[i]);
  }
  out += "\n  ]";
}

}  // namespace

std::string query_store_error_text(const QueryStoreError& error) {
  if (error.kind == QueryStoreError::Kind::Io) {
    return "the saved-query store could not be read: " + error.text;
  }
  return error.text;
}

// The member order and the indentation are fixed here. `query_store_write` measures this text
// against the file ceiling, so the white space counts too.
std::string store_file_pretty_text(const StoreFile& file) {
  std::string out = "{\n";
  out += fmt::format("  \"version\": {},\n", file.version);
  // A missing graph path is written as `null`; the member is not left out.
  out += "  \"graph_path\": " +
         (file.graph_path ? store_json_string(*file.graph_path) : std::string("null")) + ",\n";
  out += "  \"graph_label\": " + store_json_string(file.graph_label) + ",\n";
  out += "  \"saved\": ";
  store_append_list(out, file.saved, [](std::string& o, const SavedQuery& entry) {
    store_append_entry(o, {"\"name\": " + store_json_string(entry.name),
                           "\"query\": " + store_json_string(entry.query),
                           fmt::format("\"saved_at\": {}", entry.saved_at)});
  });
  out += ",\n  \"history\": ";
  store_append_list(out, file.history, [](std::string& o, const QueryHistoryEntry& entry) {
    store_append_entry(o, {"\"query\": " + store_json_string(entry.query),
                           fmt::format("\"ran_at\": {}", entry.ran_at)});
  });
  out += "\n}";
  return out;
}

// Takes no lock itself: `query_store_load` calls it under the handle's mutex, the changing
// operations after `query_store_lock`.
QueryStoreResult<StoreFile> query_store_open(const QueryStore& store) {
  if (!store.store_file) return std::unexpected(store_message(std::string(kNoQueryStoreMessage)));
  auto bytes = engine::read_whole_file(*store.store_file);
  if (!bytes) {
    // Only a missing file counts as an empty store. Were other read failures treated the same way,
    // the next save would replace a file that exists but could not be read.
    if (bytes.error().kind != engine::IoErrorKind::NotFound) {
      return std::unexpected(store_io(bytes.error()));
    }
    StoreFile fresh;
    fresh.graph_path = store.canonical_graph_path;
    fresh.graph_label = store.graph;
    return fresh;
  }
  auto file = deserialize_store_file_from_json(*bytes);
  if (!file) {
    // A change that gets this error returns before its write, which is what leaves the file alone.
    return std::unexpected(store_message(
        fmt::format("{} is not a saved-query file this version can read ({}). It has been left "
                    "alone; move it aside to start a new one.",
                    store.store_file->string(), file.error().text())));
  }
  return std::move(*file);
}

QueryStoreResult<StoreFile> query_store_load(const QueryStore& store) {
  std::lock_guard guard(*store.lock);
  return query_store_open(store);
}

QueryStoreResult<std::optional<std::string>> query_store_find(const QueryStore& store,
                                                              std::string_view name) {
  auto file = query_store_load(store);
  if (!file) return std::unexpected(std::move(file.error()));
  // The loaded file is this call's own copy, so the query can be moved out of it. If a hand edit
  // left two entries with the same name, the first one answers.
  for (SavedQuery& entry : file->saved) {
    if (entry.name == name) return std::optional<std::string>(std::move(entry.query));
  }
  // An unknown name is a success holding no value, distinct from a store that could not be read.
  return std::optional<std::string>();
}

QueryStoreResult<SavedQuery> query_store_save(const QueryStore& store, std::string_view name,
                                              std::string_view query) {
  const std::string_view trimmed_name = engine::trim_white_space(name);
  if (trimmed_name.empty()) return std::unexpected(store_message("a saved query needs a name"));
  if (engine::trim_white_space(query).empty()) {
    return std::unexpected(store_message("a saved query needs a query"));
  }
  // A query of exactly 65,536 bytes passes; 65,537 is refused. Outer white space counts because it
  // is stored as given.
  if (query.size() > kMaxSavedQueryBytes) {
    return std::unexpected(store_message(
        fmt::format("that query is {} bytes, past the {} byte ceiling for one saved query.",
                    query.size(), kMaxSavedQueryBytes)));
  }
  // `lock` stays in scope until after the write. Without it, two saves could read the same file
  // and the later write would drop the earlier one's entry.
  auto lock = query_store_lock(store, true);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto file = query_store_open(store);
  if (!file) return std::unexpected(std::move(file.error()));
  SavedQuery saved{std::string(trimmed_name), std::string(query), store_now_seconds()};
  auto existing = std::find_if(file->saved.begin(), file->saved.end(),
                               [&](const SavedQuery& entry) { return entry.name == saved.name; });
  // Replacing an entry keeps its position and skips the ceiling: with 64 entries, saving a known
  // name again succeeds, while a new name would be the 65th and is refused.
  if (existing != file->saved.end()) {
    *existing = saved;
  } else if (file->saved.size() >= kMaxSavedQueries) {
    return std::unexpected(store_message(
        fmt::format("this graph already has {} saved queries, which is the ceiling. Delete one "
                    "before saving another.",
                    kMaxSavedQueries)));
  } else {
    // Copied, not moved, because `saved` is also the return value once `file` has been moved into
    // the write.
    file->saved.push_back(saved);
  }
  if (auto wrote = query_store_write(store, *lock, std::move(*file)); !wrote) {
    return std::unexpected(std::move(wrote.error()));
  }
  return saved;
}

QueryStoreResult<bool> query_store_delete(const QueryStore& store, std::string_view name) {
  auto lock = query_store_lock(store, false);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Without a directory there is no store file, so there is nothing to delete.
  if (!lock->holds_directory()) return false;
  auto file = query_store_open(store);
  if (!file) return std::unexpected(std::move(file.error()));
  // Erases every entry of that name, so duplicates left by a hand edit go together.
  const auto removed =
      std::erase_if(file->saved, [&](const SavedQuery& entry) { return entry.name == name; });
  // Returning here also keeps a missing file from being created, since opening it yields an empty
  // store.
  if (removed == 0) return false;
  if (auto wrote = query_store_write(store, *lock, std::move(*file)); !wrote) {
    return std::unexpected(std::move(wrote.error()));
  }
  return true;
}

QueryStoreResult<void> query_store_record_run(const QueryStore& store, std::string_view query) {
  const std::string_view trimmed = engine::trim_white_space(query);
  if (trimmed.empty() || trimmed.size() > kMaxSavedQueryBytes) return {};
  auto lock = query_store_lock(store, true);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto file = query_store_open(store);
  if (!file) return std::unexpected(std::move(file.error()));
  // Erasing before inserting keeps each text once, newest first: with history B, A, running A
  // again gives A, B with a new time for A.
  std::erase_if(file->history,
                [&](const QueryHistoryEntry& entry) { return entry.query == trimmed; });
  file->history.insert(file->history.begin(),
                       QueryHistoryEntry{std::string(trimmed), store_now_seconds()});
  // The oldest runs are at the back, so the cut drops those: 20 entries plus a new text make 21,
  // and the last one goes.
  if (file->history.size() > kMaxQueryHistory) file->history.resize(kMaxQueryHistory);
  return query_store_write(store, *lock, std::move(*file));
}

QueryStoreResult<void> query_store_write(const QueryStore& store, const StoreLock& /*lock*/,
                                         StoreFile file) {
  if (!store.store_file) return std::unexpected(store_message(std::string(kNoQueryStoreMessage)));
  const std::filesystem::path& path = *store.store_file;
  const std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent path, which could be neither listed nor created.
  if (dir.empty())
    return std::unexpected(store_message("the saved-query store path has no directory"));
  std::error_code ec;
  // The check does not follow links, so a link at the path counts as an existing file even when
  // its target is gone.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    auto listed = list_store_files(dir);
    if (!listed) return std::unexpected(store_io(listed.error()));
    // Only a graph without a file is held to this: at 512 files a 513th is refused, while graphs
    // that have one can still be written.
    if (listed->size() >= kMaxStoreFiles) {
      return std::unexpected(store_message(fmt::format(
          "the saved-query store already holds {} graphs (ceiling {}) and this graph has none "
          "yet. Run `tarnel-visual queries prune` to drop the ones whose graph is gone, or "
          "`tarnel-visual queries rm <file>`.",
          listed->size(), kMaxStoreFiles)));
    }
  }
  file.version = kQueryStoreFileVersion;
  file.graph_path = store.canonical_graph_path;
  file.graph_label = store.graph;
  const std::string text = store_file_pretty_text(file);
  // This can refuse long before 64 entries: four queries of 65,536 bytes already make 262,144,
  // leaving no room for the other members. History counts as well.
  if (text.size() > kMaxStoreFileBytes) {
    return std::unexpected(store_message(
        fmt::format("this graph's saved queries would be {} bytes, past the {} byte ceiling for "
                    "one store file. Delete some before saving more.",
                    text.size(), kMaxStoreFileBytes)));
  }
  // An existing directory is no error, and the call sets `ec` afresh, so nothing left by the
  // status check above is mistaken for a failure here.
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(store_io(engine::IoError::from_errno(ec.value())));
  if (auto replaced = flushed_replace(path, store_staging_file(path), text); !replaced) {
    return std::unexpected(store_io(replaced.error()));
  }
  return {};
}

}  // namespace tarnel::server
