#pragma once
// A small disk graph for the change and insert tests, written by the fixture writer and opened
// the way a directory is opened, with an in-memory column store for its Person type.
//
//   nodes: 0 Person row 0, 1 Person row 1, 2 Place row 0, 3 vacant (was Person row 2)
//   edges: e0 0→1 KNOWS {w: 5}, e1 1→2 VISITS
//   Person store: age (int64) [30, 40, 50], titles ["ann", "bob", "gone"], ids [1, 2, 3]

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/column_store/column_store.h"
#include "engine/graph/storage/disk/open_disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine::testing {

inline constexpr std::uint64_t kPerson = 10;
inline constexpr std::uint64_t kPlace = 20;
inline constexpr std::uint64_t kKnows = 5;
inline constexpr std::uint64_t kVisits = 7;
inline const InternedKey kAge = InternedKey::of("age");
inline const InternedKey kWeight = InternedKey::of("w");

inline std::string int_property_entry(std::string_view name, std::int64_t v) {
  fixtures::CompactWriter w;
  w.count(1).str(name).value(Value::int64(v));
  return w.take();
}

inline fixtures::DiskGraphDir people_dir() {
  fixtures::DiskGraphDir dir;
  dir.arrays =
      fixtures::build_csr({{kPerson, 0, 1}, {kPerson, 1, 1}, {kPlace, 0, 1}, {kPerson, 2, 0}},
                          {{0, 1, kKnows}, {1, 2, kVisits}}, false);
  dir.edge_property_entries = {int_property_entry("w", 5), ""};
  return dir;
}

inline TypedColumnHandle mixed_column(std::vector<Value> values) {
  return std::make_shared<TypedColumn>(MixedColumn{std::move(values)});
}

inline ColumnStoreHandle person_store() {
  auto store = std::make_shared<ColumnStore>();
  store->schema = std::make_shared<TypeSchema>();
  store->row_count = 3;
  TypedColumn age = typed_column_for_type_name("int64");
  for (int r = 0; r < 3; ++r) typed_column_push_null(age);
  for (std::uint32_t r = 0; r < 3; ++r) {
    EXPECT_FALSE(typed_column_set(age, r, Value::int64(30 + 10 * r)));
  }
  EXPECT_EQ(make_schema_private(store->schema).keyset_insert_u64(kAge), 0);
  store->columns.push_back(std::make_shared<TypedColumn>(std::move(age)));
  store->title_column =
      mixed_column({Value::string("ann"), Value::string("bob"), Value::string("gone")});
  store->id_column = mixed_column({Value::int64(1), Value::int64(2), Value::int64(3)});
  return store;
}

// Writes `dir` under the fixture directory and opens it, with the Person store installed.
inline std::unique_ptr<DiskGraph> open_people(const fixtures::FixtureDir& fx,
                                              const fixtures::DiskGraphDir& dir = people_dir()) {
  fixtures::write_disk_graph_dir(fx.path() / "g", dir);
  auto opened = open_disk_graph(fx.path() / "g");
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
  if (!opened) return nullptr;
  auto g = std::make_unique<DiskGraph>(std::move(opened->graph));
  g->column_stores[kPerson] = person_store();
  return g;
}

}  // namespace tarnel::engine::testing
