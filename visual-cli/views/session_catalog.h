#pragma once
// The session catalog's operations: the in-memory catalog of one server (catalog.h), for views
// whose graph has no durable identity, behind its mutex. Each operation holds the mutex for its
// whole length. The catalog is never validated, encoded or written: its count and size limits
// are the save's to keep.
//
// The lock is poisoned when an exception unwinds through a held guard; every later lock fails
// with "session catalog lock is poisoned" (a `Message`), releasing the mutex again.
//
// Safe on any thread; the mutex is the only wait.

#include <string_view>
#include <vector>

#include "visual-cli/views/catalog.h"
#include "visual-cli/views/view_store_error.h"

namespace tarnel::server {

inline constexpr std::string_view kSessionCatalogPoisoned = "session catalog lock is poisoned";

// Holds the session catalog's mutex; poisons it when an exception unwinds through the guard.
class SessionCatalogGuard {
 public:
  SessionCatalogGuard(SessionCatalogGuard&& other) noexcept;
  SessionCatalogGuard& operator=(SessionCatalogGuard&&) = delete;
  SessionCatalogGuard(const SessionCatalogGuard&) = delete;
  SessionCatalogGuard& operator=(const SessionCatalogGuard&) = delete;
  ~SessionCatalogGuard();

  [[nodiscard]] Catalog& operator*() const { return catalog_->catalog; }
  [[nodiscard]] Catalog* operator->() const { return &catalog_->catalog; }

 private:
  friend ViewStoreResult<SessionCatalogGuard> session_catalog_lock(SessionCatalog& catalog);
  explicit SessionCatalogGuard(SessionCatalog& catalog);
  SessionCatalog* catalog_;
  int unwinding_at_start_;
};

[[nodiscard]] ViewStoreResult<SessionCatalogGuard> session_catalog_lock(SessionCatalog& catalog);

// A copy of the first view named `name` (the name checked first), or "saved view {} does not
// exist".
[[nodiscard]] ViewStoreResult<SavedView> session_catalog_find(SessionCatalog& catalog,
                                                              std::string_view name);
// The views' names and times, in stored order.
[[nodiscard]] ViewStoreResult<std::vector<SavedViewListing>> session_catalog_list(
    SessionCatalog& catalog);
// Removes the first view named `name` (the name checked first), keeping the others' order.
[[nodiscard]] ViewStoreResult<void> session_catalog_delete(SessionCatalog& catalog,
                                                           std::string_view name);

}  // namespace tarnel::server
