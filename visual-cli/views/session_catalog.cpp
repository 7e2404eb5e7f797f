/*
 * Every operation goes through session_catalog_lock, which returns a guard owning the locked
 * mutex, and works on the catalog through that guard until its destructor unlocks. Find and delete
 * check the name before locking, so a bad name is reported without waiting and even when the lock
 * is poisoned. Results are returned by value, so callers never hold references into the catalog.
 */
#include "visual-cli/views/session_catalog.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "visual-cli/views/catalog_store.h"

namespace tarnel::server {

// The mutex must already be locked by this thread; the guard only takes over the unlocking.
// Recording the count of exceptions in flight lets a guard created during unwinding end normally:
// 1 at start and 1 at the end does not poison, 0 then 1 does.
SessionCatalogGuard::SessionCatalogGuard(SessionCatalog& catalog)
    : catalog_(&catalog), unwinding_at_start_(std::uncaught_exceptions()) {}

// Emptying the source leaves exactly one guard to unlock, which matters because the guard is moved
// into the result that session_catalog_lock returns.
SessionCatalogGuard::SessionCatalogGuard(SessionCatalogGuard&& other) noexcept
    : catalog_(std::exchange(other.catalog_, nullptr)),
      unwinding_at_start_(other.unwinding_at_start_) {}

SessionCatalogGuard::~SessionCatalogGuard() {
  if (catalog_ == nullptr) return;
  // The flag is set before the unlock, so the next thread to get the mutex is sure to see it.
  if (std::uncaught_exceptions() > unwinding_at_start_) catalog_->poisoned = true;
  catalog_->mutex.unlock();
}

ViewStoreResult<SessionCatalogGuard> session_catalog_lock(SessionCatalog& catalog) {
  catalog.mutex.lock();
  if (catalog.poisoned) {
    // No guard exists yet on this path, so the mutex has to be released by hand.
    catalog.mutex.unlock();
    return std::unexpected(ViewStoreError::message(std::string(kSessionCatalogPoisoned)));
  }
  return SessionCatalogGuard(catalog);
}

ViewStoreResult<SavedView> session_catalog_find(SessionCatalog& catalog, std::string_view name) {
  if (auto named = check_view_name(name); !named) return std::unexpected(named.error());
  auto guard = session_catalog_lock(catalog);
  if (!guard) return std::unexpected(std::move(guard).error());
  for (const SavedView& view : (*guard)->views) {
    // The copy is made before the guard is destroyed, so it is taken under the mutex.
    if (view.name == name) return view;
  }
  return std::unexpected(ViewStoreError::message(saved_view_missing_message(name)));
}

ViewStoreResult<std::vector<SavedViewListing>> session_catalog_list(SessionCatalog& catalog) {
  auto guard = session_catalog_lock(catalog);
  if (!guard) return std::unexpected(std::move(guard).error());
  std::vector<SavedViewListing> listing;
  listing.reserve((*guard)->views.size());
  for (const SavedView& view : (*guard)->views) listing.push_back({view.name, view.saved_at});
  return listing;
}

ViewStoreResult<void> session_catalog_delete(SessionCatalog& catalog, std::string_view name) {
  if (auto named = check_view_name(name); !named) return named;
  auto guard = session_catalog_lock(catalog);
  if (!guard) return std::unexpected(std::move(guard).error());
  auto& views = (*guard)->views;
  const auto found =
      std::find_if(views.begin(), views.end(), [&](const SavedView& v) { return v.name == name; });
  if (found == views.end()) {
    return std::unexpected(ViewStoreError::message(saved_view_missing_message(name)));
  }
  views.erase(found);
  return {};
}

}  // namespace tarnel::server
