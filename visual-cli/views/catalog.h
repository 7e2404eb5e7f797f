#pragma once
// `Catalog`: a list of named saved views, the record of the durable "catalog.json" and of the
// in-memory session catalog that a server keeps for views whose graph has no durable identity.
// `SessionCatalog` is that in-memory catalog with its lock, shared by every request of one server.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/json/value_tree.h"

namespace tarnel::server {

// The one catalog format this version reads and writes.
inline constexpr std::uint32_t kCatalogFormatVersion = 1;

struct SavedView {
  std::string name;
  // Unix seconds.
  std::uint64_t saved_at = 0;
  // The bookmark document as saved.
  engine::json::Value bookmark;
};

struct Catalog {
  std::uint32_t format_version = kCatalogFormatVersion;
  std::vector<SavedView> views;
};

struct SessionCatalog {
  std::mutex mutex;
  // Guarded by `mutex`.
  Catalog catalog;
};

}  // namespace tarnel::server
