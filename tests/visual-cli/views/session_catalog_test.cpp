/*
 * Exercises the in-memory view catalog through its free functions for locking, finding, listing
 * and deleting, on a SessionCatalog local to each test. Two tests fill the vector directly, which
 * works because no other thread sees the catalog. The last checks the poison rule: once an
 * exception passes through a held guard, later calls are refused with a fixed message.
 */
#include "visual-cli/views/session_catalog.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "visual-cli/views/catalog_store.h"

namespace tarnel::server {
namespace session_catalog_test {
namespace {

SavedView view_named(std::string name, std::uint64_t saved_at) {
  return {std::move(name), saved_at, engine::json::Value(std::string("bookmark"))};
}

TEST(SessionCatalog, FindsListsAndDeletesInStoredOrder) {
  SessionCatalog catalog;
  catalog.catalog.views = {view_named("c", 3), view_named("a", 1), view_named("b", 2)};
  auto listing = session_catalog_list(catalog);
  ASSERT_TRUE(listing.has_value());
  // The order is that of the vector, not of name or saved_at, and a delete closes the gap without
  // moving the rest.
  EXPECT_EQ(*listing, (std::vector<SavedViewListing>{{"c", 3}, {"a", 1}, {"b", 2}}));

  auto found = session_catalog_find(catalog, "a");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->saved_at, 1u);
  EXPECT_EQ(found->bookmark, engine::json::Value(std::string("bookmark")));

  ASSERT_TRUE(session_catalog_delete(catalog, "a").has_value());
  listing = session_catalog_list(catalog);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, (std::vector<SavedViewListing>{{"c", 3}, {"b", 2}}));
}

TEST(SessionCatalog, RefusesBadAndAbsentNames) {
  SessionCatalog catalog;
  catalog.catalog.views = {view_named("a", 1)};
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"", std::string(kViewNameMessage)},
      {"a\tb", std::string(kViewNameMessage)},
      {std::string(129, 'a'), std::string(kViewNameMessage)},
      {"A", R"(saved view "A" does not exist)"},
      {"a\u00A0", R"(saved view "a\u{a0}" does not exist)"},
  };
  // Both calls must refuse alike, and the count after the loop shows that no failed delete removed
  // anything.
  for (const Case& c : cases) {
    auto found = session_catalog_find(catalog, c.name);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), ViewStoreError::message(c.message));
    auto deleted = session_catalog_delete(catalog, c.name);
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(deleted.error(), ViewStoreError::message(c.message));
  }
  EXPECT_EQ(catalog.catalog.views.size(), 1u);
}

TEST(SessionCatalog, AFailureThroughAHeldGuardPoisonsEveryLaterOperation) {
  SessionCatalog catalog;
  {
    auto guard = session_catalog_lock(catalog);
    ASSERT_TRUE(guard.has_value());
    (*guard)->views.push_back(view_named("a", 1));
  }
  // A guard let go without an exception leaves the catalog usable.
  EXPECT_TRUE(session_catalog_find(catalog, "a").has_value());
  EXPECT_THROW(
      {
        auto guard = session_catalog_lock(catalog);
        ASSERT_TRUE(guard.has_value());
        throw std::runtime_error("failed while holding the catalog");
      },
      std::runtime_error);
  const ViewStoreError poisoned = ViewStoreError::message("session catalog lock is poisoned");
  auto guard = session_catalog_lock(catalog);
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), poisoned);
  EXPECT_EQ(session_catalog_find(catalog, "a").error(), poisoned);
  EXPECT_EQ(session_catalog_list(catalog).error(), poisoned);
  EXPECT_EQ(session_catalog_delete(catalog, "a").error(), poisoned);
  // The mutex itself is free again.
  EXPECT_TRUE(catalog.mutex.try_lock());
  // Gives back what try_lock took, as a mutex must not be destroyed while held.
  catalog.mutex.unlock();
}

}  // namespace
}  // namespace session_catalog_test
}  // namespace tarnel::server
