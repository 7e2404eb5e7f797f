/*
 * Tests the decoding of raw column sidecars at three levels: a single job, a batch of jobs, and a
 * directory scan that installs the stores in a graph. The fixtures write zstd files whose int64
 * values depend on both row and type, so a store that ended up under the wrong name or index shows
 * a wrong number. Batch results are matched to jobs by index, and the scan also updates the
 * graph's type schemas, whose table may have another holder.
 */
#include "engine/graph/io/directory/raw_column_sidecars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/graph/io/directory/column_segments.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine {
namespace raw_column_sidecars_tests {
namespace {

// A raw column sidecar of `rows` rows with an int64 column "age" holding 10 × (row + base).
std::string age_sidecar(std::uint32_t rows, std::int64_t base) {
  // Every row gets a value, so no row is null: three rows with base 5 hold 50, 60 and 70.
  std::vector<std::optional<std::int64_t>> ages;
  for (std::uint32_t r = 0; r < rows; ++r) ages.push_back(10 * (r + base));
  const auto blob = fixtures::packed_store_blob({{"age", "int64", fixtures::packed_int64(ages)}});
  return fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(rows, blob));
}

// Returns a borrowed pointer to a store the graph's backend holds, so the graph must outlive its
// use; null means that no store is installed for the type.
const ColumnStore* store_of(const DirGraph& graph, std::string_view type) {
  const auto* handle = backend_column_store_get(graph.backend, InternedKey::of(type).value());
  return handle ? handle->get() : nullptr;
}

// A missing value and a value of another kind both give nullopt, so comparing the result with a
// number fails the test instead of reading the value as the wrong kind.
std::optional<std::int64_t> age_of(const ColumnStore& store, std::uint32_t row) {
  const auto lookup = column_store_get(store, row, InternedKey::of("age"));
  const Value* v = lookup.get();
  if (v == nullptr || v->kind() != ValueKind::Int64) return std::nullopt;
  return v->as_int64();
}

// The type directories under columns/ in the order the file system lists them.
std::vector<std::string> listing_order(const std::filesystem::path& columns) {
  std::vector<std::string> names;
  // The iteration order is unspecified, so tests that depend on it have to ask for it rather than
  // assume sorted names.
  for (const auto& entry : std::filesystem::directory_iterator(columns)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(RawColumnSidecars, DecodesEveryTypeInParallelAndInstallsThem) {
  fixtures::FixtureDir dir;
  constexpr int kTypes = 24;
  for (int t = 0; t < kTypes; ++t) {
    // The type number is the base, which makes the stores distinguishable: row 2 of T5 holds 10 ×
    // (2 + 5) = 70, and of T6 80.
    dir.write("columns/T" + std::to_string(t) + "/columns.zst", age_sidecar(3, t));
  }
  DirGraph graph = new_graph();
  const auto loaded = load_column_segments(dir.path(), graph);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  for (int t = 0; t < kTypes; ++t) {
    SCOPED_TRACE(t);
    const auto name = "T" + std::to_string(t);
    const ColumnStore* store = store_of(graph, name);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->row_count, 3u);
    EXPECT_EQ(age_of(*store, 2), 10 * (2 + t));
    const auto schema = graph.type_schemas->find(name);
    ASSERT_NE(schema, graph.type_schemas->end()) << "the decoded schema is installed";
    // The comparison is by address: the graph's table and the store must share one schema object,
    // not hold two equal ones.
    EXPECT_EQ(schema->second.get(), store->schema.get());
  }
}

TEST(RawColumnSidecars, ResultsComeBackInJobOrder) {
  fixtures::FixtureDir dir;
  std::vector<RawColumnJob> jobs;
  for (int t = 0; t < 40; ++t) {
    // Jobs 3, 10, 17, 24, 31 and 38 are broken. Spread among good ones, they would shift the later
    // results if failures were dropped or gathered at the end. Row counts cycle from 1 to 5, so
    // job 9 has 5 rows and its row 0 holds 90.
    const auto path = dir.write("T" + std::to_string(t) + ".zst",
                                t % 7 == 3 ? std::string("broken") : age_sidecar(1 + t % 5, t));
    jobs.push_back({"T" + std::to_string(t), path, std::make_shared<TypeSchema>(), {}});
  }
  const auto results = load_raw_column_sidecars(jobs, StringInterner());
  ASSERT_EQ(results.size(), jobs.size());
  for (int t = 0; t < 40; ++t) {
    SCOPED_TRACE(t);
    // A failed job fills its own slot with an error and leaves its neighbours' results usable.
    if (t % 7 == 3) {
      ASSERT_FALSE(results[t].has_value());
      continue;
    }
    ASSERT_TRUE(results[t].has_value()) << results[t].error().message;
    EXPECT_EQ(results[t]->row_count, static_cast<std::uint32_t>(1 + t % 5));
    EXPECT_EQ(age_of(*results[t], 0), 10 * t);
  }
  EXPECT_TRUE(load_raw_column_sidecars({}, StringInterner()).empty());
}

TEST(RawColumnSidecars, SkipsWhatIsNotAJob) {
  fixtures::FixtureDir dir;
  fixtures::SegmentBuilder segment;
  segment.type("InSegment", 1).int_ids({1});
  dir.write("columns.bin", segment.file());
  dir.write("columns_meta.json", fixtures::columns_meta_json(segment.metas()));
  // The segment's type keeps its mapped store: its raw file is never read (it is not zstd).
  dir.write("columns/InSegment/columns.zst", "not read");
  // Neither a plain file directly under columns/ nor a type folder without columns.zst is an
  // error; both are passed over.
  dir.write("columns/plain_file", "ignored");
  dir.write("columns/NoFile/other.zst", "ignored");
  dir.write("columns/Raw/columns.zst", age_sidecar(2, 0));
  DirGraph graph = new_graph();
  const auto loaded = load_column_segments(dir.path(), graph);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  ASSERT_NE(store_of(graph, "InSegment"), nullptr);
  // The mapped base tells the segment's store apart from one decoded out of a raw sidecar.
  EXPECT_TRUE(store_of(graph, "InSegment")->mapped_base);
  EXPECT_EQ(store_of(graph, "NoFile"), nullptr);
  ASSERT_NE(store_of(graph, "Raw"), nullptr);
  EXPECT_EQ(age_of(*store_of(graph, "Raw"), 1), 10);
  // Exactly two stores, InSegment and Raw, so the skipped entries left nothing behind under any
  // other name.
  EXPECT_EQ(backend_column_stores_iter(graph.backend).size(), 2u);
}

TEST(RawColumnSidecars, NoColumnsDirectoryIsNothingToDo) {
  fixtures::FixtureDir dir;
  DirGraph graph = new_graph();
  ASSERT_TRUE(scan_raw_column_sidecars(dir.path(), graph).has_value());
  EXPECT_TRUE(backend_column_stores_iter(graph.backend).empty());
}

TEST(RawColumnSidecars, FirstFailedJobInListingOrderEndsTheLoad) {
  fixtures::FixtureDir dir;
  dir.write("columns/A/columns.zst", age_sidecar(1, 0));
  dir.write("columns/B/columns.zst", age_sidecar(1, 0));
  // The order is taken before the corrupt file is written, and that write only replaces a file
  // inside an existing folder, so the list of type folders stays the same for the scan.
  const auto order = listing_order(dir.path() / "columns");
  ASSERT_EQ(order.size(), 2u);
  // The second listed type is corrupt (an unframed old file), the first fine.
  dir.write("columns/" + order[1] + "/columns.zst",
            fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(1, "", "TRNCOLv1")));
  DirGraph graph = new_graph();
  const auto loaded = scan_raw_column_sidecars(dir.path(), graph);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData);
  EXPECT_NE(loaded.error().message.find("TRNCOLv1/raw column sidecar"), std::string::npos)
      << loaded.error().message;
  // Results are installed in listing order up to the first failure, so a graph whose load failed
  // may already hold some stores.
  EXPECT_NE(store_of(graph, order[0]), nullptr) << "the first result stays installed";
  EXPECT_EQ(store_of(graph, order[1]), nullptr);
}

TEST(RawColumnSidecars, JobErrors) {
  struct Case {
    std::string name;
    std::string contents;
    std::string expected_prefix;
  };
  // Content too short to be a sidecar gets the same message as a wrong magic: the first case is
  // only 11 bytes long, although it begins with TRNCOLv2.
  const std::string legacy =
      "Unsupported pre-0.14 bincode persistence: TRNCOLv1/raw column sidecar.";
  // In the last case the column data is the five letters of "short", where two int64 rows need 18
  // bytes; the packed store's own error comes through unchanged.
  const std::vector<Case> cases = {
      {"11 bytes", fixtures::zstd_compress("TRNCOLv2abc"), legacy},
      {"other magic",
       fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(0, "", "TRNCOLv3")), legacy},
      {"not zstd", "plain", "invalid zstd section: "},
      {"packed store cut short",
       fixtures::zstd_compress(fixtures::raw_column_sidecar_bytes(
           2, fixtures::packed_store_blob({{"age", "int64", "short"}}))),
       "column 'age' (int64): blob too small (5 < 18)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    const auto path = dir.write("columns.zst", c.contents);
    const auto result =
        load_raw_column_sidecar({"T", path, std::make_shared<TypeSchema>(), {}}, StringInterner());
    ASSERT_FALSE(result.has_value());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // it leaves the rest of the zstd message open.
    EXPECT_EQ(result.error().message.rfind(c.expected_prefix, 0), 0u) << result.error().message;
  }
  const auto missing = load_raw_column_sidecar(
      {"T", "/nonexistent/columns.zst", std::make_shared<TypeSchema>(), {}}, StringInterner());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

TEST(RawColumnSidecars, KeepsTheGraphsSchemaWhenTheKeyCountsAgree) {
  fixtures::FixtureDir dir;
  dir.write("columns/P/columns.zst", age_sidecar(2, 1));
  DirGraph graph = new_graph();
  ASSERT_TRUE(graph.interner.intern("age").has_value());
  auto schema = std::make_shared<TypeSchema>();
  // One key here and one column in the sidecar: equal counts are what lets the existing schema
  // stay.
  ASSERT_TRUE(schema->keyset_insert_u64(InternedKey::of("age")).has_value());
  graph.type_schemas->insert_or_assign("P", schema);
  auto shared_table = graph.type_schemas;  // another holder of the table
  ASSERT_TRUE(scan_raw_column_sidecars(dir.path(), graph).has_value());
  EXPECT_EQ(graph.type_schemas->at("P").get(), schema.get());
  // Row 1 with base 1 holds 10 × (1 + 1) = 20, read through the schema that was kept.
  EXPECT_EQ(age_of(*store_of(graph, "P"), 1), 20);

  // A schema with another key count is replaced, in a private copy of the shared table.
  fixtures::FixtureDir other;
  other.write("columns/Q/columns.zst", age_sidecar(1, 0));
  // No keys against the sidecar's one column, so the counts differ and this schema has to give
  // way.
  auto empty = std::make_shared<TypeSchema>();
  graph.type_schemas->insert_or_assign("Q", empty);
  // Taken again after Q is inserted, so that both holders start the second scan with the same
  // table; otherwise the address check below could pass without any copy being made.
  shared_table = graph.type_schemas;
  ASSERT_TRUE(scan_raw_column_sidecars(other.path(), graph).has_value());
  EXPECT_NE(graph.type_schemas.get(), shared_table.get());
  EXPECT_EQ(shared_table->at("Q").get(), empty.get()) << "the other holder's table is unchanged";
  EXPECT_EQ(graph.type_schemas->at("Q")->size(), 1u);
}

}  // namespace
}  // namespace raw_column_sidecars_tests
}  // namespace tarnel::engine
