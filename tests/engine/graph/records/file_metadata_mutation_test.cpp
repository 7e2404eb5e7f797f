// Stored metadata is untrusted: seeded byte mutations of a realistic document must decode or be
// refused with a positioned error, never crash (run under the address sanitizer too).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "engine/graph/records/column_metadata.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine::records {
namespace file_metadata_mutation_tests {
namespace {

// Nested records appear partly as objects and partly as positional arrays, such as ontology, so
// edits can reach both ways of reading.
constexpr const char* kDocument = R"({
  "storage_mode": "mapped", "topology_compressed_size": 12,
  "column_sections": [["Person", 9, 2, {"age": "int64"}]],
  "schema_definition": {"node_schemas": {"P": [["a"], [], {"a": "int"}, "a", [["a"]]]},
                        "connection_schemas": {"K": ["P", "P", null, [], {}]}},
  "constraint_names": {"c": {"kind": "Unique", "node_type": "P", "properties": ["a"]}},
  "ddl_unique_constraints": [["P", ["a", "b"]]],
  "connection_type_metadata": {"K": {"source_types": ["P"], "target_type": "P"}},
  "spatial_configs": {"City": {"location": ["lat", "lon"], "points": {"h": ["x", "y"]}}},
  "temporal_edge_configs": {"K": [["2020", "2021"]]},
  "timeseries_configs": {"S": ["1h", ["t"], {"t": "C"}, null]},
  "ontology": [2, {"P": {"is_a": "Q", "enforcement": {"warn": null}}},
               {"K": {"cardinality": [1, 3], "exempt": {"x": ["P"]}}}],
  "property_shapes": {"m": {"Map": {"k": [{"List": {"Scalar": {"Float": null}}}, true]}}},
  "table_property_meta": {"P": [2, {"a": 0}, {"a": {"NumericMinMax": {"min": 1, "max": 2}}}]},
  "type_connectivity": [{"src": "P", "conn": "K", "tgt": "P", "count": 1}]
})";

TEST(FileMetadataMutations, DecodeOrRefuseWithAPosition) {
  const std::string original = kDocument;
  // If the unedited text were refused, the rounds might exercise little beyond that one error, so
  // the test stops here.
  ASSERT_TRUE(parse_file_metadata_json(original).has_value());
  // Punctuation, digits and letters of the JSON literals keep the text nearly valid; 0x01 is a
  // control byte and 0xff never occurs in UTF-8.
  const std::string alphabet = "{}[]:,\"\\0123456789-.eE tfnul\x01\xff";
  // The fixed seed repeats the same edits on each run.
  std::mt19937 rng(20261214);
  std::size_t refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = original;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          // Removes one to eight bytes; erase stops at the end of the text.
          text.erase(at, 1 + rng() % 8);
          break;
        default:
          text.insert(at, 1, alphabet[rng() % alphabet.size()]);
          break;
      }
      // The next edit computes rng() % text.size(), which would divide by zero on an empty text.
      if (text.empty()) text = "{";
    }
    // Either outcome is accepted, as an edit can leave valid JSON. Only a refusal must carry a
    // message and a line counted from 1.
    auto meta = parse_file_metadata_json(text);
    if (!meta) {
      ++refused;
      EXPECT_FALSE(meta.error().message.empty());
      EXPECT_GE(meta.error().line, 1u) << text;
    }
    auto columns = parse_columns_meta_json(text);
    if (!columns) {
      EXPECT_FALSE(columns.error().message.empty());
    }
  }
  // Fails if no round was refused, in which case the checks on errors would not have run at all.
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace file_metadata_mutation_tests
}  // namespace tarnel::engine::records
