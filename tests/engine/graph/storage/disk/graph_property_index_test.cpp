#include "engine/graph/storage/disk/graph_property_index.h"

#include <gtest/gtest.h>

namespace tarnel::engine {
namespace {

TEST(GlobalPropertyIndex, NoStoredFormatMeansNoIndex) {
  auto caches = property_index_caches_new(10);
  EXPECT_EQ(open_global_property_index(*caches, 10, "name"), nullptr);
  // The miss is cached and never retried.
  EXPECT_EQ(caches->global_indexes.count("name"), 1u);
  EXPECT_EQ(caches->global_indexes.at("name"), nullptr);
}

TEST(GlobalPropertyIndex, OpensOnceAndGoesStaleOnChanges) {
  auto caches = property_index_caches_new(10);
  auto index = std::make_shared<const StoredPropertyIndex>();
  int opens = 0;
  auto opener = [&](std::string_view) -> StoredPropertyIndexHandle {
    ++opens;
    return index;
  };
  EXPECT_EQ(open_global_property_index(*caches, 10, "name", opener), index);
  EXPECT_EQ(open_global_property_index(*caches, 10, "name", opener), index);
  EXPECT_EQ(opens, 1);
  // A node added since opening.
  EXPECT_EQ(open_global_property_index(*caches, 11, "name", opener), nullptr);
  // A node changed: the cached snapshot is dropped, so the change is seen.
  property_index_note_change(*caches, 3);
  EXPECT_EQ(open_global_property_index(*caches, 10, "name", opener), nullptr);
  EXPECT_EQ(opens, 1);
  caches->global_skip.insert("skipped");
  EXPECT_EQ(open_global_property_index(*caches, 10, "skipped", opener), nullptr);
  EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace tarnel::engine
