/*
 * Supplies the parts from which a test puts together a single property read, and turns the outcome
 * into one comparable string. Records and stores are built separately and meet in a view or in a
 * memory graph, so a test can pair any record with any store, or with none. Names become keys
 * without an interner except in fill_memory_graph. Set-up steps that fail are reported as
 * expectation failures in the calling test.
 */
#pragma once
// Small node graphs for the property-read tests: records with own maps or column-store rows,
// column stores with typed columns, and mapped bases written with the fixture encoders.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"

namespace tarnel::engine::node_test {

using Props = std::vector<std::pair<std::string, Value>>;
using Texts = std::vector<std::optional<std::string>>;

// The names are kept as keys only and no interner learns them. A test that resolves them has to
// intern the texts itself, and can leave one out to get a key without a name.
inline NodeRecord own_record(std::string_view type, Props props, Value id = Value::null(),
                             Value title = Value::null()) {
  NodeRecord r;
  r.set_id(std::move(id));
  r.set_title(std::move(title));
  r.node_type = InternedKey::of(type);
  OwnProperties own;
  for (auto& [name, v] : props) own.emplace(InternedKey::of(name), std::move(v));
  r.set_own_properties(std::move(own));
  return r;
}

// With the default Null id and title the record acts as a placeholder, and reads of these parts go
// on to the columns of the store. The row is not checked against a store here.
inline NodeRecord columnar_record(std::string_view type, std::uint32_t row,
                                  Value id = Value::null(), Value title = Value::null()) {
  NodeRecord r;
  r.set_id(std::move(id));
  r.set_title(std::move(title));
  r.node_type = InternedKey::of(type);
  r.set_row(row);
  return r;
}

// The rows may be fewer than the row count of the store, and the remaining cells then stay empty;
// they should not be more.
struct Column {
  std::string name;
  std::string type;         // "string", "int64", "mixed", ...
  std::vector<Value> rows;  // Null: no value
};

// A store of `rows` rows with one typed column per entry.
inline ColumnStoreHandle typed_store(std::uint32_t rows, const std::vector<Column>& columns) {
  auto store = std::make_shared<ColumnStore>();
  store->schema = std::make_shared<TypeSchema>();
  store->row_count = rows;
  for (const Column& c : columns) {
    const InternedKey key = InternedKey::of(c.name);
    EXPECT_TRUE(column_store_add_column(*store, key, c.type).has_value());
    for (std::uint32_t r = 0; r < c.rows.size(); ++r) {
      // Null entries are skipped instead of written, so {"Oslo", Null} fills row 0 and leaves row
      // 1 without a value.
      if (!c.rows[r].is_null()) {
        EXPECT_TRUE(column_store_set_property(*store, r, key, c.rows[r], c.type));
      }
    }
  }
  return store;
}

// Meant for the id_column and title_column of a store. These stand apart from the schema, so their
// values are not listed among the stored properties.
inline TypedColumnHandle mixed_column(std::vector<Value> rows) {
  return std::make_shared<TypedColumn>(MixedColumn{std::move(rows)});
}

// A mapped segment with string ids and titles and a string column "city".
struct MappedBase {
  // Declared before the store, so the directory is destroyed after this object has let go of its
  // mapped store.
  fixtures::FixtureDir dir;
  MappedColumnStoreHandle store;

  // The three lists run in parallel, one entry per row, but the row count is taken from the ids
  // alone, so the others need the same length. An empty optional makes an empty cell.
  MappedBase(const Texts& ids, const Texts& titles, const Texts& cities) {
    using W = fixtures::ColumnsFileWriter;
    const auto regions = [](const W::StringRegions& r) {
      return StringColumnRegions{{r.data.offset, r.data.length},
                                 {r.offsets.offset, r.offsets.length},
                                 {r.nulls.offset, r.nulls.length}};
    };
    // All three columns must be added before the bytes are written out, because their regions are
    // offsets into this one file.
    W w;
    const auto id_regions = w.add_strings(ids);
    const auto title_regions = w.add_strings(titles);
    const auto city_regions = w.add_strings(cities);
    const auto path = dir.write("columns.bin", w.bytes());
    auto mapped = MmapBytes::map_file(path.string(), w.bytes().size());
    EXPECT_TRUE(mapped.has_value());
    auto s = std::make_shared<MappedColumnStore>();
    // The store shares ownership of the mapping, so the mapped bytes live on after the local
    // result is gone.
    s->file = std::make_shared<const MmapBytes>(std::move(*mapped));
    s->string_ids = regions(id_regions);
    s->id_is_string = true;
    s->title = regions(title_regions);
    s->string_columns.push_back(regions(city_regions));
    // The 0 is the position in string_columns, so it has to agree with the order of the push_back
    // calls.
    s->column_map[InternedKey::of("city").value()] = {ColRef::Kind::Str, 0};
    s->row_count = static_cast<std::uint32_t>(ids.size());
    store = std::move(s);
  }
};

// Gives `graph` a Memory backend holding `records` at indexes 0.., with `stores` by type name, and
// interns every name of `names`.
inline void fill_memory_graph(DirGraph& graph, std::vector<NodeRecord> records,
                              std::vector<std::pair<std::string, ColumnStoreHandle>> stores,
                              const std::vector<std::string>& names) {
  StableGraph g;
  // The graph starts empty, so the order of the records gives their indexes.
  for (auto& r : records) g.add_node(std::move(r));
  MemoryGraph m = memory_graph_from_stable_graph(std::move(g));
  // Handles are shared, not copied deeply: the graph and the test refer to the same store object.
  for (auto& [type, store] : stores) m.column_stores[InternedKey::of(type).value()] = store;
  graph.backend = GraphBackend::memory(std::move(m));
  // Type names are not added on their own; a test that needs them resolved has to list them here.
  for (const auto& n : names) EXPECT_TRUE(graph.interner.intern(n).has_value());
}

// Keeps a missing value ("absent") apart from a value that is present and Null ("null").
inline std::string text_of(const Value* v) {
  if (!v) return "absent";
  if (v->is_null()) return "null";
  if (v->kind() == ValueKind::String) return std::string(v->as_string());
  if (v->kind() == ValueKind::Int64) return std::to_string(v->as_int64());
  return "other";
}

// The prefix shows who holds the value, so "borrowed null" and "owned null" differ. A lookup
// without a value gets no prefix and reads just "absent".
inline std::string lookup_text(const ValueLookup& l) {
  const std::string kind = l.kind == ValueLookup::Kind::Borrowed ? "borrowed "
                           : l.kind == ValueLookup::Kind::Owned  ? "owned "
                                                                 : "";
  return kind + text_of(l.get());
}

inline std::string str_text(const StrLookup& s) {
  // There is no default label, so compilers can warn when a new kind is not handled; Absent leaves
  // the switch for the return at the end.
  switch (s.kind) {
    case StrLookup::Kind::Borrowed:
    case StrLookup::Kind::Owned:
      return "str " + std::string(s.text());
    case StrLookup::Kind::NotString:
      return "not string";
    case StrLookup::Kind::Absent:
      break;
  }
  return "absent";
}

}  // namespace tarnel::engine::node_test
