/*
 * Pins down the JSON form of a query store file in both directions: what the reader accepts, the
 * exact text and position of its refusals, and the text the writer produces. Documents to be read
 * go through read_store_file, which puts them in a real file first, so the tests cover the text as
 * it comes back from disk. A case row holds a label, the input and the outcome, either a StoreFile
 * to equal or the error text to match. The last test covers the value trees built for listings,
 * which use no file.
 */
#include "visual-cli/views/query_store_file.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"

namespace tarnel::server {
namespace query_store_file_tests {
namespace {

namespace json = engine::json;

using Case = reader_cases::ReaderCase<StoreFile>;

// `text` as a store file in a fresh folder, read back through the reader.
json::DecodeResult<StoreFile> read_store_file(std::string_view text) {
  return deserialize_store_file_from_json(
      stored_document_cases::through_file("queries/0123456789abcdef.json", text));
}

// Builds an expected value with both lists empty by default, which is also what the reader must
// give when `saved` or `history` is absent. The arguments follow the field order of StoreFile, the
// order in which the array form lists its elements.
StoreFile store(std::uint32_t version, std::optional<std::string> path, std::string label,
                std::vector<SavedQuery> saved = {}, std::vector<QueryHistoryEntry> history = {}) {
  return StoreFile{version, std::move(path), std::move(label), std::move(saved),
                   std::move(history)};
}

TEST(QueryStoreFile, ReadsObjectAndArrayForms) {
  const SavedQuery people{"people", "MATCH (n:Person) RETURN n", 0};
  const QueryHistoryEntry ran{"RETURN 1", 1'700'000'000};
  // Only `version` and `graph_label` are required as keys. In the array form position decides, so
  // `[1,null,"g"]` is enough: the path slot must be filled to reach the label, while the two
  // trailing lists may be left off. The integer rows include the largest values that fit,
  // 4294967295 in 32 bits and 18446744073709551615 in 64.
  const Case cases[] = {
      {"least object", R"({"version":1,"graph_label":"g"})", store(1, std::nullopt, "g")},
      {"every key and one undeclared",
       R"({"version":1,"graph_path":null,"graph_label":"g","saved":[],"history":[],"extra":{"a":[1]}})",
       store(1, std::nullopt, "g")},
      {"keys in any order, a path",
       R"({"history":[],"graph_label":"g","graph_path":"/data/g.tvg","version":1})",
       store(1, "/data/g.tvg", "g")},
      {"any version", R"({"version":7,"graph_label":"g"})", store(7, std::nullopt, "g")},
      {"largest version", R"({"version":4294967295,"graph_label":"g"})",
       store(4'294'967'295u, std::nullopt, "g")},
      {"saved_at 0",
       R"({"version":1,"graph_label":"g","saved":[{"name":"people","query":"MATCH (n:Person) RETURN n","saved_at":0}]})",
       store(1, std::nullopt, "g", {people})},
      {"largest saved_at",
       R"({"version":1,"graph_label":"g","saved":[{"name":"a","query":"q","saved_at":18446744073709551615}]})",
       store(1, std::nullopt, "g", {{"a", "q", 18'446'744'073'709'551'615u}})},
      {"undeclared keys inside the lists",
       R"({"version":1,"graph_label":"g","saved":[{"x":1,"name":"people","saved_at":0,"query":"MATCH (n:Person) RETURN n"}],"history":[{"query":"RETURN 1","ran_at":1700000000,"y":null}]})",
       store(1, std::nullopt, "g", {people}, {ran})},
      {"store as array", R"([1,null,"g"])", store(1, std::nullopt, "g")},
      {"store as a full array", R"([1,"/p","g",[],[["RETURN 1",1700000000]]])",
       store(1, "/p", "g", {}, {ran})},
      {"saved query as array",
       R"({"version":1,"graph_label":"g","saved":[["people","MATCH (n:Person) RETURN n",0]]})",
       store(1, std::nullopt, "g", {people})},
      {"whitespace around", " \n{\"version\":1,\"graph_label\":\"g\"}\n\t ",
       store(1, std::nullopt, "g")},
  };
  reader_cases::expect_reader_cases<StoreFile>(cases, read_store_file);
}

// Numbers fail in two ways. -1 is still an integer, so it is an invalid value, whereas
// 18446744073709551616 is one more than 64 bits hold, is taken as floating point and so becomes an
// invalid type.
TEST(QueryStoreFile, RefusesWithTheReadersTextAndPosition) {
  // Columns count from 1. A missing field shows only at the closing brace, so `{"version":1}`
  // gives column 13; a repeated key is refused at its closing quote, before its value is read. In
  // the deep row 35 characters come before the brackets, and 35 + 127 = 162: the outer object is
  // level 1, so the 127th bracket would open level 128 and is refused.
  const Case cases[] = {
      {"no graph_label", R"({"version":1})", "missing field `graph_label` at line 1 column 13"},
      {"no version", R"({"graph_label":"g"})", "missing field `version` at line 1 column 19"},
      {"negative saved_at",
       R"({"version":1,"graph_label":"g","saved":[{"name":"a","query":"q","saved_at":-1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 77"},
      {"fractional saved_at",
       R"({"version":1,"graph_label":"g","saved":[{"name":"a","query":"q","saved_at":1.5}]})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 78"},
      {"ran_at beyond 64 bits",
       R"({"version":1,"graph_label":"g","history":[{"query":"q","ran_at":18446744073709551616}]})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 84"},
      {"version beyond 32 bits", R"({"version":4294967296,"graph_label":"g"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"short array", R"([1,null])",
       "invalid length 2, expected struct StoreFile with 5 elements at line 1 column 8"},
      {"long array", R"([1,null,"g",[],[],0])", "trailing characters at line 1 column 19"},
      {"saved twice", R"({"version":1,"graph_label":"g","saved":[],"saved":[]})",
       "duplicate field `saved` at line 1 column 49"},
      {"saved query empty array", R"({"version":1,"graph_label":"g","saved":[[]]})",
       "invalid length 0, expected struct SavedQuery with 3 elements at line 1 column 42"},
      {"history entry true", R"({"version":1,"graph_label":"g","history":[true]})",
       "invalid type: boolean `true`, expected struct HistoryEntry at line 1 column 46"},
      {"history entry short", R"({"version":1,"graph_label":"g","history":[["q"]]})",
       "invalid length 1, expected struct HistoryEntry with 2 elements at line 1 column 47"},
      {"saved null", R"({"version":1,"graph_label":"g","saved":null})",
       "invalid type: null, expected a sequence at line 1 column 43"},
      {"graph_label null", R"({"version":1,"graph_label":null})",
       "invalid type: null, expected a string at line 1 column 31"},
      {"the document a number", "5",
       "invalid type: integer `5`, expected struct StoreFile at line 1 column 1"},
      {"text after the document", R"({"version":1,"graph_label":"g"} x)",
       "trailing characters at line 1 column 33"},
      {"nested too deep",
       R"({"version":1,"graph_label":"g","x":)" + std::string(127, '[') + std::string(127, ']') +
           "}",
       "recursion limit exceeded at line 1 column 162"},
  };
  reader_cases::expect_reader_cases<StoreFile>(cases, read_store_file);
}

TEST(QueryStoreFile, WritesKeysInDeclarationOrderAndReadsItBack) {
  const StoreFile files[] = {
      store(1, std::nullopt, "g"),
      store(1, "/data/g.tvg", "graph \"g\"", {{"people", "MATCH (n) RETURN n", 12}},
            {{"RETURN 1", 13}, {"RETURN 2", 14}}),
  };
  // An absent path is written as null and empty lists as `[]`, so all five keys are in the text
  // even for the least store.
  const std::string texts[] = {
      R"({"version":1,"graph_path":null,"graph_label":"g","saved":[],"history":[]})",
      R"({"version":1,"graph_path":"/data/g.tvg","graph_label":"graph \"g\"","saved":[{"name":"people","query":"MATCH (n) RETURN n","saved_at":12}],"history":[{"query":"RETURN 1","ran_at":13},{"query":"RETURN 2","ran_at":14}]})",
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(i);
    const std::string text = serialize_store_file_to_json(files[i]);
    EXPECT_EQ(text, texts[i]);
    auto back = read_store_file(text);
    // Stops here on a failed read, since the comparison below dereferences the result.
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, files[i]);
  }
}

TEST(QueryStoreFile, WritesTheListingsAsValueTrees) {
  // Names out of alphabetical order and a query that ran twice show that the listings neither sort
  // nor merge equal queries.
  const std::vector<SavedQuery> saved = {{"b", "RETURN 2", 2}, {"a", "RETURN 1", 1}};
  const std::vector<QueryHistoryEntry> history = {{"RETURN 3", 3}, {"RETURN 3", 4}};
  EXPECT_EQ(
      json::to_json_text(serialize_saved_query_to_value(saved)),
      R"([{"name":"b","query":"RETURN 2","saved_at":2},{"name":"a","query":"RETURN 1","saved_at":1}])");
  EXPECT_EQ(json::to_json_text(serialize_query_history_entry_to_value(history)),
            R"([{"query":"RETURN 3","ran_at":3},{"query":"RETURN 3","ran_at":4}])");
  EXPECT_EQ(json::to_json_text(serialize_saved_query_to_value({})), "[]");
  EXPECT_EQ(json::to_json_text(serialize_query_history_entry_to_value({})), "[]");
  const json::Value listed = serialize_saved_query_to_value(saved);
  ASSERT_TRUE(listed.is_array());
  // The text of a small number looks the same whatever its kind, so the tree itself is asked
  // whether saved_at is held as an unsigned 64-bit integer.
  EXPECT_TRUE(listed.as_array()[0].as_object().find("saved_at")->as_number().is_u64());
}

}  // namespace
}  // namespace query_store_file_tests
}  // namespace tarnel::server
