#pragma once
// `Catalog`: a list of named saved views, the record of the durable "catalog.json" and of the
// in-memory session catalog that a server keeps for views whose graph has no durable identity.
// `SessionCatalog` is that in-memory catalog with its lock, shared by every request of one server
// (its operations: session_catalog.h; the durable catalog's: catalog_store.h).
//
// Views keep the order they are stored in; names are unique within a catalog and compared byte
// for byte. The bookmark stays an undecoded value tree until a view is restored or replaced.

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

// One line of a catalog's listing.
struct SavedViewListing {
  std::string name;
  std::uint64_t saved_at = 0;

  friend bool operator==(const SavedViewListing&, const SavedViewListing&) = default;
};

struct SessionCatalog {
  std::mutex mutex;
  // Set when a failure unwound through a held guard; guarded by `mutex`.
  bool poisoned = false;
  // Guarded by `mutex`.
  Catalog catalog;
};

}  // namespace tarnel::server
