/*
 * Checks the decoder of the file-level metadata record as a whole: its defaults, its nested
 * records, its positional form, its refusals and its nesting limit. Each input goes through
 * parse_file_metadata_json, which yields either a complete record or one error, so a fault deep
 * inside a nested part must surface with that part's own message. Absent, null and empty are
 * distinct inputs here, and several checks exist to keep them apart.
 */
#include "engine/graph/records/file_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace file_metadata_tests {
namespace {

using testing::message_of;

// Plays the part of message_of for the document parser, so the refusal tables cover the same entry
// point as the other tests here.
std::string parse_message(std::string_view text) {
  auto r = parse_file_metadata_json(text);
  return r ? std::string("ok") : r.error().message;
}

TEST(FileMetadata, EmptyFormsTakeEveryDefault) {
  // An empty array is as good as an empty object: no field of this record is required. Blanks
  // inside and around the braces change nothing.
  for (const char* input : {"{}", "[]", " \n{ } \n"}) {
    SCOPED_TRACE(input);
    auto meta = parse_file_metadata_json(input);
    ASSERT_TRUE(meta.has_value()) << meta.error().text();
    EXPECT_FALSE(meta->storage_mode.has_value());
    EXPECT_EQ(meta->topology_compressed_size, 0u);
    EXPECT_TRUE(meta->section_digests.empty());
    EXPECT_FALSE(meta->schema_definition.has_value());
    // The threshold is optional, and an optional without a value never equals 0.3, so this also
    // proves that a value is present.
    EXPECT_EQ(meta->auto_vacuum_threshold, 0.3);
    EXPECT_EQ(meta->ontology.version, 1u);
    EXPECT_TRUE(meta->constraint_names.empty());
    EXPECT_FALSE(meta->cdc_handoff.has_value());
    // These two stay without a value when absent, which is not the same as an empty map or list.
    EXPECT_FALSE(meta->edge_type_counts.has_value());
    EXPECT_FALSE(meta->type_connectivity.has_value());
    EXPECT_TRUE(meta->library_version.empty());
  }
}

// Sets many fields to values that differ from their defaults and mixes object and array forms in
// the nested records. The unknown last field must be skipped with its nested content.
TEST(FileMetadata, DecodesTheFieldsOthersRelyOn) {
  auto meta = parse_file_metadata_json(R"({
    "storage_mode": "mapped", "core_data_version": 3, "topology_compressed_size": 1234,
    "column_sections": [{"type_name": "Person", "compressed_size": 99, "row_count": 2,
                         "columns": {"age": "int64"}}],
    "section_digests": {"topology": 4294967295},
    "schema_definition": null,
    "property_index_keys": [["Person", "name"]],
    "composite_index_keys": [["Person", ["a", "b"]]],
    "constraint_names": {"c": ["Unique", "Node", "Person", ["email"]]},
    "ddl_not_null_constraints": [["Person", "name"], ["City", "name"]],
    "ddl_property_type_constraints": {"Person": {"age": "Integer", "born": {"Date": null}}},
    "node_type_metadata": {"Person": {"age": "int64"}},
    "connection_type_metadata": {"KNOWS": ["Person", "Person"]},
    "id_field_aliases": {"Person": "pid"},
    "spatial_configs": {"City": [["lat", "lon"]]},
    "temporal_edge_configs": {"KNOWS": [["a", "b"]]},
    "timeseries_configs": {"Sensor": ["1h"]},
    "auto_vacuum_threshold": null,
    "ontology": {"classes": {"Person": {"is_a": "Agent"}}},
    "property_shapes": {"tags": {"List": {"Scalar": "String"}}},
    "managed_labels": ["b", "a", "b"],
    "table_property_meta": {"Person": {"row_count": 2, "ranges": {"age": {"NumericMinMax": [1, 9]}}}},
    "user_schema_version": 4, "checkpoint_lsn": 18446744073709551615,
    "cdc_handoff": {"epoch": 2, "last_seq": 40}, "library_version": "0.14.0",
    "edge_type_counts": {"KNOWS": 5},
    "type_connectivity": [["Person", "KNOWS", "Person", 5]],
    "written_by_a_later_version": {"anything": [true, null]}
  })");
  ASSERT_TRUE(meta.has_value()) << meta.error().text();
  EXPECT_EQ(meta->storage_mode, "mapped");
  EXPECT_EQ(meta->core_data_version, 3u);
  EXPECT_EQ(meta->topology_compressed_size, 1234u);
  ASSERT_EQ(meta->column_sections.size(), 1u);
  EXPECT_EQ(meta->column_sections[0], (PortableColumnSection{"Person", 99, 2, {{"age", "int64"}}}));
  EXPECT_EQ(meta->section_digests.at("topology"), 4294967295u);
  // An explicit null gives the same result as leaving this field out.
  EXPECT_FALSE(meta->schema_definition.has_value());
  EXPECT_EQ(meta->property_index_keys, (std::vector<TextPair>{{"Person", "name"}}));
  EXPECT_EQ(meta->composite_index_keys, (KeyList{{"Person", {"a", "b"}}}));
  EXPECT_EQ(meta->constraint_names.at("c").node_type, "Person");
  // The set is sorted, so City comes first although Person was listed first.
  EXPECT_EQ(meta->ddl_not_null_constraints.begin()->first, "City");
  // Property types accept both enum spellings: "Integer" is a bare string, while Date arrives as
  // an object with a null value.
  EXPECT_EQ(meta->ddl_property_type_constraints.at("Person").at("born"), PropertyTypeCode::Date);
  EXPECT_EQ(meta->node_type_metadata.at("Person").at("age"), "int64");
  // The source type was given as a plain string, not a list, and must become a set of one.
  EXPECT_EQ(meta->connection_type_metadata.at("KNOWS").source_types.count("Person"), 1u);
  EXPECT_EQ(meta->id_field_aliases.at("Person"), "pid");
  // The array form of this record may stop after the location; the points are left out here.
  EXPECT_EQ(meta->spatial_configs.at("City").location, (TextPair{"lat", "lon"}));
  EXPECT_EQ(meta->temporal_edge_configs.at("KNOWS").size(), 1u);
  EXPECT_EQ(meta->timeseries_configs.at("Sensor").resolution, "1h");
  // Null switches the default off: an absent threshold reads as 0.3, a null one as no value.
  EXPECT_FALSE(meta->auto_vacuum_threshold.has_value());
  EXPECT_EQ(meta->ontology.classes.at("Person").is_a, "Agent");
  EXPECT_EQ(property_shape_text(meta->property_shapes.at("tags")), "List(Scalar(String))");
  // The input "b", "a", "b" collapses to two labels in sorted order.
  EXPECT_EQ(meta->managed_labels, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(meta->table_property_meta.at("Person").ranges.at("age"),
            (PropRange{NumericMinMax{1, 9}}));
  // This is 2^64 - 1, the largest u64. A detour through double would round it, so the number must
  // be read as an integer.
  EXPECT_EQ(meta->checkpoint_lsn, 18446744073709551615ull);
  EXPECT_EQ(meta->cdc_handoff, (CdcHandoff{2, 40}));
  EXPECT_EQ(meta->library_version, "0.14.0");
  EXPECT_EQ(meta->edge_type_counts->at("KNOWS"), 5u);
  EXPECT_EQ(*meta->type_connectivity,
            (std::vector<ConnectivityTriple>{{"Person", "KNOWS", "Person", 5}}));
}

// Positional input may end early, unlike the arrays of several nested records. The third element
// is timeseries_data_version and the fifth embeddings_compressed_size; fields after it keep their
// defaults, 0 and 0.3 among them. Inserting a field among the first five would shift these values.
TEST(FileMetadata, ArrayFormReadsFieldsByPosition) {
  auto meta = parse_file_metadata_json(R"(["memory", 1, 2, 10, 11])");
  ASSERT_TRUE(meta.has_value()) << meta.error().text();
  EXPECT_EQ(meta->storage_mode, "memory");
  EXPECT_EQ(meta->timeseries_data_version, 2u);
  EXPECT_EQ(meta->embeddings_compressed_size, 11u);
  EXPECT_EQ(meta->timeseries_compressed_size, 0u);
  EXPECT_EQ(meta->auto_vacuum_threshold, 0.3);
}

TEST(FileMetadata, AnyFieldErrorRefusesTheWholeRecord) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The nested message comes through unchanged, without the name of the enclosing field. Null is
  // refused for ontology, although schema_definition accepts it. The constraint ["Unique"] reports
  // length 2 because its entity at position 1 has a default, which makes position 2 the first one
  // lacking. "List" alone fails because that shape needs an inner value. The last row gives 43
  // values, ending with the null for type_connectivity, and then a surplus 1; a field appended to
  // the record would absorb that 1, so the row has to grow with it.
  const std::vector<Case> cases = {
      {"null ontology", R"({"ontology": null})",
       "invalid type: null, expected struct OntologyStore"},
      {"bad constraint", R"({"constraint_names": {"c": ["Unique"]}})",
       "invalid length 2, expected struct NamedConstraint with 4 elements"},
      {"bad enforcement", R"({"ontology": {"classes": {"P": {"enforcement": "Warn"}}}})",
       "unknown variant `Warn`, expected one of `advisory`, `warn`, `error`"},
      {"bad shape", R"({"property_shapes": {"x": "List"}})",
       "invalid type: unit variant, expected newtype variant"},
      {"duplicate field", R"({"library_version": "a", "library_version": "b"})",
       "duplicate field `library_version`"},
      {"digest too large", R"({"section_digests": {"t": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"short cdc handoff", R"({"cdc_handoff": [1]})",
       "invalid length 1, expected struct CdcHandoff with 2 elements"},
      {"short triple", R"({"type_connectivity": [["a", "b", "c"]]})",
       "invalid length 3, expected struct ConnectivityTriple with 4 elements"},
      {"short column section", R"({"column_sections": [["P", 1, 2]]})",
       "invalid length 3, expected struct PortableColumnSection with 4 elements"},
      {"empty table meta", R"({"table_property_meta": {"P": []}})",
       "invalid length 0, expected struct TablePropertyMeta with 3 elements"},
      {"short numeric range",
       R"({"table_property_meta": {"P": [1, {}, {"a": {"NumericMinMax": [1]}}]}})",
       "invalid length 1, expected struct variant PropRange::NumericMinMax with 2 elements"},
      {"unknown range", R"({"table_property_meta": {"P": [1, {}, {"a": {"Text": [1, 2]}}]}})",
       "unknown variant `Text`, expected `NumericMinMax`"},
      {"unknown property type", R"({"ddl_property_type_constraints": {"P": {"a": "Text"}}})",
       "unknown variant `Text`, expected one of `Boolean`, `String`, `Integer`, `Float`, `Date`, "
       "`LocalDateTime`, `Duration`, `Point`"},
      {"trailing text", "{} {}", "trailing characters"},
      {"a string", R"("meta")", "invalid type: string \"meta\", expected struct FileMetadata"},
      {"too many elements",
       "[null,0,0,0,0,0,0,0,0,[],{},null,[],[],[],[],{},[],[],[],{},{},{},{},{},"
       "{},{},{},{},{},{},{},null,{},{},[],{},0,0,null,\"v\",null,null,1]",
       "trailing characters"},
  };
  // Only messages are compared, not positions, so reformatting an input does not affect its row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_message(c.input), c.expected);
  }
}

TEST(FileMetadata, NestingLimitIsTheReaders) {
  // The record's object, the instructions map... replaced by nested unknown values: the skipped
  // value counts toward the same limit.
  auto nested = [](std::size_t depth) {
    // The object is the first level, so the loops start at 1 and add depth - 1 arrays. A depth of
    // 3 gives {"x": [[]]}.
    std::string text = R"({"x": )";
    for (std::size_t i = 1; i < depth; ++i) text += "[";
    for (std::size_t i = 1; i < depth; ++i) text += "]";
    return text + "}";
  };
  // The limit is inclusive: exactly kMaxNestingDepth levels pass and one more is refused, even
  // though the value belongs to an unknown field and is not kept.
  EXPECT_EQ(parse_message(nested(json::kMaxNestingDepth)), "ok");
  EXPECT_EQ(parse_message(nested(json::kMaxNestingDepth + 1)), "recursion limit exceeded");
}

}  // namespace
}  // namespace file_metadata_tests
}  // namespace tarnel::engine::records
