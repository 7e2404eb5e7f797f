/*
 * Pins down the arithmetic and the wording of the memory check made before a graph file is loaded.
 * estimate_load_memory turns file metadata into three byte terms, for rows, for indexes and for
 * short-lived decompression, and index_row_cost gives the bytes per row behind the index term.
 * check_load_memory adds the terms, compares the sum with a ceiling and returns either that peak
 * or an OutOfMemory error whose text breaks the sum down. Several tests start from the same small
 * metadata, so a changed constant in the estimate moves many expected numbers at once.
 */
#include "engine/graph/io/load_memory.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
namespace load_memory_tests {
namespace {

using records::FileMetadata;
using records::PortableColumnSection;

// One section "T" of 1,000 rows {a: int64, b: string}, 5,000 compressed bytes, topology 10,000.
FileMetadata example_metadata() {
  // Topology, at 10,000 bytes, is larger than the 5,000-byte section, so it is the piece that sets
  // the transient term. No index is declared here; a test that needs an index term adds its own
  // keys.
  FileMetadata metadata;
  metadata.topology_compressed_size = 10'000;
  PortableColumnSection section;
  section.type_name = "T";
  section.compressed_size = 5'000;
  section.row_count = 1'000;
  section.columns = {{"a", "int64"}, {"b", "string"}};
  metadata.column_sections.push_back(section);
  return metadata;
}

// The index term is 1,000 rows at 10 bytes for a fixed-width column. The transient term is the
// largest compressed piece times 9 / 2, here 10,000 × 9 / 2 = 45,000; the smaller section adds
// nothing to it.
TEST(EstimateLoadMemory, ComputesTheTermsOfTheExample) {
  FileMetadata metadata = example_metadata();
  metadata.property_index_keys = {{"T", "a"}};
  LoadEstimate estimate = estimate_load_memory(metadata);
  EXPECT_EQ(estimate.rows_term, 120'000u);
  EXPECT_EQ(estimate.transient_term, 45'000u);
  EXPECT_EQ(estimate.index_term, 10'000u);
  EXPECT_EQ(estimate.index_count, 1u);
  EXPECT_EQ(estimate.node_rows, 1'000u);
}

// With no column sections there are no rows to price, so the rows term becomes the plain sum of
// the six compressed sizes: 100 + 7 + 11 + 13 + 17 + 301 = 449. The text index is the largest
// piece and sets the transient term.
TEST(EstimateLoadMemory, FallsBackToCompressedSizesWithoutSections) {
  FileMetadata metadata;
  metadata.topology_compressed_size = 100;
  metadata.embeddings_compressed_size = 7;
  metadata.timeseries_compressed_size = 11;
  metadata.secondary_labels_compressed_size = 13;
  metadata.vector_index_compressed_size = 17;
  metadata.text_index_compressed_size = 301;
  LoadEstimate estimate = estimate_load_memory(metadata);
  EXPECT_EQ(estimate.index_term, 0u);
  EXPECT_EQ(estimate.rows_term, 449u);
  EXPECT_EQ(estimate.transient_term, 1354u);  // 301 × 9 / 2, rounded down
  EXPECT_EQ(estimate.node_rows, 0u);
}

// Each expected term is the row count of the type's section times a per-row cost, so 14'000 means
// 1,000 rows at 14 bytes. index_count counts declarations, whether or not they can be priced.
TEST(EstimateLoadMemory, PricesEveryIndexKindFromTheFirstSectionOfItsType) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*declare)(FileMetadata&);
    std::uint64_t index_term;
    std::uint64_t index_count;
  };
  const Case cases[] = {
      {"variable-width property",
       [](FileMetadata& m) {
         m.property_index_keys = {{"T", "b"}};
       },
       14'000, 1},
      {"range on a fixed column",
       [](FileMetadata& m) {
         m.range_index_keys = {{"T", "a"}};
       },
       10'000, 1},
      {"undeclared column is variable",
       [](FileMetadata& m) {
         // No column "z" is recorded, so its width is unknown and it gets the dearer
         // variable-width price of 14 rather than 10.
         m.range_index_keys = {{"T", "z"}};
       },
       14'000, 1},
      {"type without a section adds nothing but counts",
       [](FileMetadata& m) {
         // "U" has no section and therefore no rows, which makes the term 0 whatever the cost per
         // row is.
         m.property_index_keys = {{"U", "a"}};
       },
       0, 1},
      {"composite of two fixed-width",
       [](FileMetadata& m) {
         m.composite_index_keys = {{"T", {"a", "a"}}};
       },
       15'000, 1},
      {"composite fixed and variable",
       [](FileMetadata& m) {
         m.composite_index_keys = {{"T", {"a", "b"}}};
       },
       19'000, 1},
      {"unique over fixed and variable",
       [](FileMetadata& m) {
         // A unique constraint costs far more per row than an index over the same columns: 136
         // bytes here against 19 for the composite. The next case shows 88 bytes for a single
         // fixed-width column.
         m.unique_constraint_keys = {{"T", {"a", "b"}}};
       },
       136'000, 1},
      {"all four lists",
       [](FileMetadata& m) {
         m.property_index_keys = {{"T", "a"}};
         m.range_index_keys = {{"T", "a"}};
         m.composite_index_keys = {{"T", {"b"}}};
         m.unique_constraint_keys = {{"T", {"a"}}};
       },
       10'000 + 10'000 + 14'000 + 88'000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileMetadata metadata = example_metadata();
    PortableColumnSection later = metadata.column_sections[0];
    later.row_count = 7;  // a second section of the same type is not the one looked up
    // Here "b" is fixed-width, so a lookup that picked this section would price the first case at
    // 7 × 10 = 70 instead of 14,000.
    later.columns = {{"b", "int64"}};
    metadata.column_sections.push_back(later);
    c.declare(metadata);
    LoadEstimate estimate = estimate_load_memory(metadata);
    EXPECT_EQ(estimate.index_term, c.index_term);
    EXPECT_EQ(estimate.index_count, c.index_count);
  }
}

// A second fixed-width column adds 5 bytes (10 to 15), and a variable-width column costs 4 more
// than a fixed one (10 to 14). An empty column list still costs 8. An unknown type is priced as
// variable-width, since its columns cannot be looked up.
TEST(IndexRowCost, FollowsTheByteTable) {
  std::vector<PortableColumnSection> sections = example_metadata().column_sections;
  EXPECT_EQ(index_row_cost(sections, "T", {"a"}), 10u);
  EXPECT_EQ(index_row_cost(sections, "T", {"b"}), 14u);
  EXPECT_EQ(index_row_cost(sections, "T", {"a", "a"}), 15u);
  EXPECT_EQ(index_row_cost(sections, "T", {}), 8u);
  EXPECT_EQ(index_row_cost(sections, "U", {"a"}), 14u);
}

constexpr char kEstimateNote[] =
    "This is an ESTIMATE read from the file's metadata head, not a measurement: it ran "
    "0.56\u00d7\u20131.30\u00d7 of measured settled footprint across the calibration fixtures and "
    "errs high on the peak, so it can refuse a load that would have fitted.";

// The peak is 120,000 + 45,000 + 10,000 = 175,000. The ceiling is inclusive: a peak equal to it
// passes and one byte less is refused. Deferring the index rebuild takes the 10,000-byte index
// term out of the sum.
TEST(CheckLoadMemory, ReturnsThePeakWithinTheCeiling) {
  FileMetadata metadata = example_metadata();
  metadata.property_index_keys = {{"T", "a"}};
  EXPECT_EQ(check_load_memory(metadata, 175'000, false), 175'000u);
  EXPECT_EQ(check_load_memory(metadata, std::numeric_limits<std::uint64_t>::max(), false),
            175'000u);
  EXPECT_EQ(check_load_memory(metadata, 165'000, true), 165'000u);
  EXPECT_FALSE(check_load_memory(metadata, 174'999, false));
}

TEST(CheckLoadMemory, ExplainsTheRefusalWithTheIndexTerm) {
  FileMetadata metadata = example_metadata();
  metadata.property_index_keys = {{"T", "a"}};
  auto refused = check_load_memory(metadata, 0, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IoErrorKind::OutOfMemory);
  // Sizes are divided by 1024 and rounded down one by one: 175,000 gives 170 KB, 120,000 gives
  // 117, 10,000 gives 9 and 45,000 gives 43. The shown terms therefore add up to 169, not 170.
  EXPECT_EQ(refused.error().message,
            std::string("loading this .trn is estimated to peak at 170 KB of memory, over the 0 B "
                        "ceiling this load was given (LoadOptions::max_load_bytes / "
                        "TARNEL_MAX_LOAD_MB). Nothing was decompressed. Estimated terms: 117 KB "
                        "for the graph's 1000 node rows and their columns, 9 KB to rebuild the 1 "
                        "declared index(es), and 43 KB held transiently while the largest section "
                        "decompresses. Two ways forward: raise the ceiling, or load with "
                        "defer_index_rebuild, which records the file's declared indexes instead "
                        "of building them \u2014 that removes the 9 KB index term (measured "
                        "\u221242.8% settled footprint on a 500k-row four-index fixture) at the "
                        "price of a scan where an indexed lookup would have run, and a one-time "
                        "build on the first write. ") +
                kEstimateNote);
}

// Once the index term is zero, through deferral or because nothing is declared, the message must
// not offer deferral as a way out. Both cases peak at 165,000 bytes, shown as 161 KB.
TEST(CheckLoadMemory, PointsOnlyAtTheCeilingWhenNoIndexTermRemains) {
  const std::string deferred =
      "The index rebuild is already deferred, so the way forward is to raise the ceiling \u2014 "
      "what remains is the graph itself. ";
  struct Case {
    const char* name;
    bool declare_index;
    bool defer;
    std::string peak;
  };
  const Case cases[] = {
      {"deferred", true, true, "161 KB"},
      {"no index declared", false, false, "161 KB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileMetadata metadata = example_metadata();
    if (c.declare_index) metadata.property_index_keys = {{"T", "a"}};
    auto refused = check_load_memory(metadata, 0, c.defer);
    ASSERT_FALSE(refused);
    const std::string& text = refused.error().message;
    // A search with rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("loading this .trn is estimated to peak at " + c.peak +
                             " of memory, over the 0 B ceiling",
                         0),
              0u);
    // With two terms left, "and" follows the node rows directly; the index clause that stood
    // between them is gone.
    EXPECT_NE(text.find("node rows and their columns, and 43 KB held transiently"),
              std::string::npos);
    EXPECT_EQ(text.find("Two ways forward"), std::string::npos);
    EXPECT_EQ(text.find("to rebuild the"), std::string::npos);
    EXPECT_NE(text.find(deferred + kEstimateNote), std::string::npos);
  }
}

// One byte of topology already gives a peak of 1 + 4 = 5, since 1 × 9 / 2 rounds down to 4. Empty
// metadata peaks at 0, which is not over a ceiling of 0, so it passes.
TEST(CheckLoadMemory, RefusesAnyNonEmptyContainerUnderAZeroCeiling) {
  FileMetadata metadata;
  metadata.topology_compressed_size = 1;
  EXPECT_FALSE(check_load_memory(metadata, 0, true));
  EXPECT_EQ(check_load_memory(FileMetadata{}, 0, true), 0u);
}

}  // namespace
}  // namespace load_memory_tests
}  // namespace tarnel::engine
