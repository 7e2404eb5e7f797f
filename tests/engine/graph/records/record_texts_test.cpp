// The expected-form and length texts of every persisted record declared here, as the user sees
// them when a graph fails to open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/records/column_metadata.h"
#include "engine/graph/records/file_metadata.h"
#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace record_texts_tests {
namespace {

using testing::message_of;

// One row of what the code under test reports for a record type, gathered up front so that records
// of unrelated types can share a single table.
struct RecordTexts {
  const char* name;
  std::string expected;
  std::string length;  // empty: every field has a default
  // Result of decoding "[]" as this record: "ok" when no element is required, otherwise the
  // invalid length message.
  std::string empty_array_message;
};

// Collects the texts for T. The caller states through has_length whether the record has a length
// text; when it is false, length_text() is not called and an empty string takes its place.
template <class T>
RecordTexts texts_of(const char* name, bool has_length) {
  // The tag carries only the type, which lets one call reach the description of whichever record T
  // names. Binding to a const reference works whether json_record returns a reference or a
  // temporary, whose lifetime would be extended to the end of the function.
  const auto& record = json_record(json::Tag<T>{});
  // The braces fill RecordTexts by position, so the order here must follow its members. Three of
  // them are strings, and swapping two would still compile.
  return {name, record.expected(), has_length ? record.length_text() : std::string(),
          message_of<T>("[]")};
}

TEST(RecordTexts, MatchTheRecordTable) {
  struct Case {
    RecordTexts actual;
    const char* expected;
    const char* length;
  };
  // Rows are built before the loop starts, so each decode of "[]" has already run by the first
  // comparison. The flag and the last column must agree: true goes with a length text and false
  // with "". The number in a length text counts optional fields too; NodeSchemaDefinition says 7
  // although three elements are enough to decode it. NumericMinMax shows that the reported name
  // can differ from the type name, being worded as a struct variant of PropRange.
  const std::vector<Case> cases = {
      {texts_of<FileMetadata>("FileMetadata", false), "struct FileMetadata", ""},
      {texts_of<OntologyStore>("OntologyStore", false), "struct OntologyStore", ""},
      {texts_of<ClassDecl>("ClassDecl", false), "struct ClassDecl", ""},
      {texts_of<RelationshipDecl>("RelationshipDecl", false), "struct RelationshipDecl", ""},
      {texts_of<CardinalityDecl>("CardinalityDecl", false), "struct CardinalityDecl", ""},
      {texts_of<NamedConstraint>("NamedConstraint", true), "struct NamedConstraint",
       "struct NamedConstraint with 4 elements"},
      {texts_of<Legacy>("Legacy", true), "struct Legacy", "struct Legacy with 5 elements"},
      {texts_of<SpatialConfig>("SpatialConfig", false), "struct SpatialConfig", ""},
      {texts_of<TemporalConfig>("TemporalConfig", true), "struct TemporalConfig",
       "struct TemporalConfig with 2 elements"},
      {texts_of<TimeseriesConfig>("TimeseriesConfig", false), "struct TimeseriesConfig", ""},
      {texts_of<SchemaDefinition>("SchemaDefinition", true), "struct SchemaDefinition",
       "struct SchemaDefinition with 2 elements"},
      {texts_of<NodeSchemaDefinition>("NodeSchemaDefinition", true), "struct NodeSchemaDefinition",
       "struct NodeSchemaDefinition with 7 elements"},
      {texts_of<ConnectionSchemaDefinition>("ConnectionSchemaDefinition", true),
       "struct ConnectionSchemaDefinition", "struct ConnectionSchemaDefinition with 6 elements"},
      {texts_of<ConnectivityTriple>("ConnectivityTriple", true), "struct ConnectivityTriple",
       "struct ConnectivityTriple with 4 elements"},
      {texts_of<TablePropertyMeta>("TablePropertyMeta", true), "struct TablePropertyMeta",
       "struct TablePropertyMeta with 3 elements"},
      {texts_of<PortableColumnSection>("PortableColumnSection", true),
       "struct PortableColumnSection", "struct PortableColumnSection with 4 elements"},
      {texts_of<CdcHandoff>("CdcHandoff", true), "struct CdcHandoff",
       "struct CdcHandoff with 2 elements"},
      {texts_of<ColumnTypeMeta>("ColumnTypeMeta", true), "struct ColumnTypeMeta",
       "struct ColumnTypeMeta with 16 elements"},
      {texts_of<FixedColMeta>("FixedColMeta", true), "struct FixedColMeta",
       "struct FixedColMeta with 3 elements"},
      {texts_of<StrColMeta>("StrColMeta", true), "struct StrColMeta",
       "struct StrColMeta with 3 elements"},
      {texts_of<ColMapEntry>("ColMapEntry", true), "struct ColMapEntry",
       "struct ColMapEntry with 3 elements"},
      {texts_of<RegionMeta>("RegionMeta", true), "struct RegionMeta",
       "struct RegionMeta with 2 elements"},
      {texts_of<EdgePropertyStoreMeta>("EdgePropertyStoreMeta", true),
       "struct EdgePropertyStoreMeta", "struct EdgePropertyStoreMeta with 2 elements"},
      {texts_of<SegmentSummary>("SegmentSummary", true), "struct SegmentSummary",
       "struct SegmentSummary with 7 elements"},
      {texts_of<NumericMinMax>("NumericMinMax", true), "struct variant PropRange::NumericMinMax",
       "struct variant PropRange::NumericMinMax with 2 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actual.name);
    EXPECT_EQ(c.actual.expected, c.expected);
    // Where the flag was false this compares two empty strings. For those records the evidence
    // that nothing is required comes from the empty array check below.
    EXPECT_EQ(c.actual.length, c.length);
    // A record with a length text is short at the empty array (its first field is required);
    // a record without one is complete.
    const std::string empty = c.length[0] == '\0'
                                  ? std::string("ok")
                                  : "invalid length 0, expected " + std::string(c.length);
    // For RegionMeta the expected message is "invalid length 0, expected struct RegionMeta with 2
    // elements", while for SpatialConfig it is "ok". A field that gains or loses its default at
    // the front of a record therefore shows up here, even if the texts stay the same.
    EXPECT_EQ(c.actual.empty_array_message, empty);
  }
}

}  // namespace
}  // namespace record_texts_tests
}  // namespace tarnel::engine::records
