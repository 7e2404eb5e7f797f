#pragma once
// `QueryStore`: the handle of one graph's saved-query store, built once when the server's state is
// built and shared by every request. The store is one small JSON file per graph in the store
// directory; this handle fixes which file, for the life of the server: a graph file's store is
// named after the digest of its canonical path, every other graph (a directory, a graph given as
// bytes, a path that no longer exists) shares "_unbound.json".
//
// The directory: `TARNEL_VISUAL_CONFIG_DIR` itself when set and non-empty (no sub-folder), else
// the user's data folder (views_dir.h: `$XDG_DATA_HOME` when absolute, else home +
// ".local/share") + "tarnel-visual/queries", else none, and then every operation of the handle
// refuses with the "no saved-query store on this machine" sentence.
//
// Thread safety: the fields are constant after construction. `lock` is shared by every handle of
// this process bound to the same store file (two servers on one graph included), so their
// read-modify-writes of the file never interleave; against other processes each change also holds
// the store directory's advisory lock (store_lock.h).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::server {

struct QueryStore {
  // The graph argument the server was started with, unchanged.
  std::string graph;
  // The store directory joined with the graph's file name; none without a store directory.
  std::optional<std::filesystem::path> store_file;
  std::optional<std::filesystem::path> store_dir;
  // The canonical absolute path of the graph file (invalid UTF-8 replaced); present only when the
  // graph names a regular file that could be canonicalised.
  std::optional<std::string> canonical_graph_path;
  // Guards no data of its own: held across each read-modify-write of the store file. One per
  // store file path in the process; a handle without a store file has its own.
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
};

// The store directory, from the environment at the time of the call.
[[nodiscard]] std::optional<std::filesystem::path> queries_dir();

// The store file name of a graph: the first 8 bytes of the SHA-256 of the canonical path's bytes
// as 16 lowercase hex digits, then ".json"; "_unbound.json" for anything but a regular file.
// Returns the name and the canonical path when there is one.
struct QueryStoreBinding {
  std::string file_name;
  std::optional<std::string> canonical_graph_path;
};
[[nodiscard]] QueryStoreBinding query_store_binding(std::string_view graph);

// The process's lock of the store file at `path`: the same mutex for every call with the same
// path while any handle holds it.
[[nodiscard]] std::shared_ptr<std::mutex> store_file_lock(const std::filesystem::path& path);

// A new store handle for `graph`, bound to its file now.
[[nodiscard]] std::shared_ptr<QueryStore> query_store_file(std::string graph);

}  // namespace tarnel::server
