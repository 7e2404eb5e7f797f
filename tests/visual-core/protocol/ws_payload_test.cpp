// The payloads of the private replies: each record's members in field order inside the object the
// sender opens, "request_id" last when given and absent otherwise, and the one terminal frame of
// the record's message type that carries them.
#include "visual-core/protocol/ws_payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::visual {
namespace ws_payload_tests {
namespace {

namespace json = engine::json;

// JSON has no spelling for NaN or infinity, so the cases feed these two in and expect a bare null
// wherever the number would have stood.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The revision is text and is written quoted as "7", while the node id of the handle below is a
// number and is written bare.
const RevisionStamp kStamp{"g", "7"};
const NodeHandle kHandle{"g", 7};

// Wraps a double as a plain JSON number for members that hold value trees instead of typed cells.
// A non-finite double survives in the tree and becomes null only when the payload is written.
json::Value number_value(double v) { return json::Value(json::Number::from_f64(v)); }

// Small enough for its whole payload to be spelled out. The version and title_truncated keep their
// defaults, which the expected texts show as 10 and false. The int64 is handed over as text and
// stays quoted on the wire, so a reader that keeps numbers as doubles loses no digits.
NodeDetail one_property_detail() {
  NodeDetail detail;
  detail.slot = 4;
  detail.node_id = 7;
  detail.node_type = "P";
  detail.title = "t";
  detail.properties = {{"a", RecordCell::value(TypedValue::int64("5"))}};
  detail.property_bound = BoundInfo{1, 1, false};
  return detail;
}

// Everything but the elapsed time stays at its default, so the 3 in an expected text can only come
// from here.
QueryTable empty_table() {
  QueryTable table;
  table.elapsed_ms = 3;
  return table;
}

// Scans the text once, tracking bracket depth and whether it stands inside a string. For
// {"a":{"b":1},"c":[]} it returns "a,c", since "b" closes at depth 2. It needs well-formed,
// compact text: a space between a key and its colon would make the key go missing from the result.
std::string keys_of(const std::string& text) {
  // The top-level keys in written order (a parsed tree would sort them): a string followed by a
  // colon at depth 1.
  std::string keys;
  // The opening brace of the payload raises this to 1, so its own members sit at depth 1 and
  // nested ones deeper.
  int depth = 0;
  bool in_string = false;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the string. The escape is not decoded: \n would add the letter n, which does not matter
        // for keys without escapes.
        current += text[++i];
      } else if (c == '"') {
        in_string = false;
        // A string value at depth 1 also ends here, but a comma or a brace follows it, so only the
        // colon marks a key.
        if (depth == 1 && i + 1 < text.size() && text[i + 1] == ':') {
          keys += keys.empty() ? current : "," + current;
        }
      } else {
        current += c;
      }
      // Brackets and braces inside a string must not reach the depth counting below.
      continue;
    }
    if (c == '"') {
      in_string = true;
      // Without this, the text of an earlier string value would run into the next key.
      current.clear();
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

// The same record is written twice and the two texts differ only in their tail. A missing request
// id drops the member altogether, unlike the optional members of the records, which are written as
// null.
TEST(WsPayload, NodeDetailCarriesTheRequestIdLastOrNotAtAll) {
  EXPECT_EQ(ws_private_payload_json(one_property_detail(), "r1"),
            R"({"protocol_version":10,"slot":4,"node_id":7,"node_type":"P","title":"t",)"
            R"("properties":[["a",{"state":"value","value":{"type":"int64","value":"5"}}]],)"
            R"("property_bound":{"returned":1,"total":1,"truncated":false},)"
            R"("title_truncated":false,"request_id":"r1"})");
  EXPECT_EQ(ws_private_payload_json(one_property_detail(), std::nullopt),
            R"({"protocol_version":10,"slot":4,"node_id":7,"node_type":"P","title":"t",)"
            R"("properties":[["a",{"state":"value","value":{"type":"int64","value":"5"}}]],)"
            R"("property_bound":{"returned":1,"total":1,"truncated":false},)"
            R"("title_truncated":false})");
}

TEST(WsPayload, RequestIdIsEscapedAsAString) {
  // The id holds a real quote and a real newline, and each must come out as a two-character
  // escape. Copied in raw, the quote would end the string early. Matching the end of the text also
  // shows that nothing follows the id.
  const std::string text = ws_private_payload_json(one_property_detail(), "a\"b\n");
  EXPECT_TRUE(text.ends_with(R"("title_truncated":false,"request_id":"a\"b\n"})")) << text;
}

// The record's own members follow field order, but the keys inside a cell are alphabetical:
// "preview", "reason", "state" for a truncated one.
TEST(WsPayload, NodeDetailPropertyCellsAreWrittenWithSortedKeys) {
  NodeDetail detail = one_property_detail();
  // The duration takes months first, then days, then seconds, while the text has days before
  // months: -1, 0, "-30" becomes days 0, months -1, seconds "-30".
  detail.properties = {{"d", RecordCell::value(TypedValue::duration(-1, 0, "-30"))},
                       {"f", RecordCell::value(TypedValue::float64(kNan))},
                       {"t", RecordCell::truncated("abc", "string exceeds 4096 bytes")},
                       {"u", RecordCell::unavailable("why")}};
  const std::string text = ws_private_payload_json(detail, std::nullopt);
  EXPECT_NE(
      text.find(
          R"("properties":[)"
          R"(["d",{"state":"value","value":{"type":"duration",)"
          R"("value":{"days":0,"months":-1,"seconds":"-30"}}}],)"
          R"(["f",{"state":"value","value":{"type":"float64","value":null}}],)"
          R"(["t",{"preview":"abc","reason":"string exceeds 4096 bytes","state":"truncated"}],)"
          R"(["u",{"reason":"why","state":"unavailable"}]])"),
      std::string::npos)
      << text;
}

// The request id comes as a fifteenth key after the table's own fourteen. The keys inside "bound"
// lie at depth 2 and are left out of the list.
TEST(WsPayload, QueryTableKeepsItsFourteenKeysInOrder) {
  const std::string text = ws_private_payload_json(empty_table(), "r1");
  EXPECT_EQ(keys_of(text),
            "cells,stamp,row_references,graph_references_truncated,protocol_version,columns,data,"
            "bound,elapsed_ms,node_ids,relationships,explain,warnings,profile,request_id");
}

TEST(WsPayload, QueryTableShapes) {
  struct Case {
    std::string name;
    QueryTable table;
    std::string expected;
  };
  // Cells and data hold one list per column, not per row. Two columns without rows therefore give
  // [[],[]], which must stay distinct from the [] of a table without columns.
  QueryTable two_columns_no_rows = empty_table();
  two_columns_no_rows.columns = {"a", "b"};
  two_columns_no_rows.cells = {{}, {}};
  two_columns_no_rows.data = {{}, {}};

  // Members that an empty table writes as null, false or an empty list get a visible value here,
  // so one that was dropped or swapped shows up in the text.
  QueryTable full = empty_table();
  full.columns = {"n", "x"};
  // In a typed cell NaN stays a float64 value whose "value" is null, and a true null is the state
  // "null". The plain data below writes NaN as a bare null, so only the cells tell the two apart.
  full.cells = {{RecordCell::value(TypedValue::float64(kNan))}, {RecordCell::null()}};
  // The keys go in as z, a and are expected as a, z, because the object is written in sorted
  // order. The infinity also shows that the null rule reaches numbers nested inside a value.
  json::Object cell_object;
  cell_object.insert("z", number_value(1.5));
  cell_object.insert("a", number_value(-kInf));
  full.data = {{number_value(kNan)}, {json::Value(std::move(cell_object))}};
  full.stamp = kStamp;
  // A relationship here carries full handles for both of its ends, generation included, while the
  // relationships member further down names its ends by bare node ids.
  full.row_references = {
      QueryRowReferences{{kHandle}, {RelationHandle{"g", 2, kHandle, NodeHandle{"g", 8}}}, true}};
  full.graph_references_truncated = true;
  full.bound = BoundInfo{1, 9, true};
  full.node_ids = {7, 8};
  full.relationships = {QueryRelationship{2, 7, 8, "R"}};
  full.explain = true;
  full.warnings = {"w\"1"};
  // The largest 64-bit count, 18446744073709551615, has to appear with every digit and without
  // quotes. Passing it through a double would round it up to 2^64.
  full.profile = std::vector<ClauseProfile>{
      ClauseProfile{"MATCH", 0, 1, std::numeric_limits<std::uint64_t>::max()}};

  const std::vector<Case> cases = {
      {"two columns without rows", two_columns_no_rows,
       R"({"cells":[[],[]],"stamp":null,"row_references":[],"graph_references_truncated":false,)"
       R"("protocol_version":10,"columns":["a","b"],"data":[[],[]],)"
       R"("bound":{"returned":0,"total":0,"truncated":false},"elapsed_ms":3,"node_ids":[],)"
       R"("relationships":[],"explain":false,"warnings":[],"profile":null})"},
      {"no columns", empty_table(),
       R"({"cells":[],"stamp":null,"row_references":[],"graph_references_truncated":false,)"
       R"("protocol_version":10,"columns":[],"data":[],)"
       R"("bound":{"returned":0,"total":0,"truncated":false},"elapsed_ms":3,"node_ids":[],)"
       R"("relationships":[],"explain":false,"warnings":[],"profile":null})"},
      {"every member filled, non-finite numbers null", full,
       R"({"cells":[[{"state":"value","value":{"type":"float64","value":null}}],[{"state":"null"}]],)"
       R"("stamp":{"generation":"g","revision":"7"},)"
       R"("row_references":[{"nodes":[{"generation":"g","node_id":7}],"relationships":[)"
       R"({"generation":"g","edge_id":2,"source":{"generation":"g","node_id":7},)"
       R"("target":{"generation":"g","node_id":8}}],"truncated":true}],)"
       R"("graph_references_truncated":true,"protocol_version":10,"columns":["n","x"],)"
       R"("data":[[null],[{"a":null,"z":1.5}]],"bound":{"returned":1,"total":9,"truncated":true},)"
       R"("elapsed_ms":3,"node_ids":[7,8],)"
       R"("relationships":[{"edge_id":2,"source_id":7,"target_id":8,"name":"R"}],)"
       R"("explain":true,"warnings":["w\"1"],)"
       R"("profile":[{"clause_name":"MATCH","rows_in":0,"rows_out":1,)"
       R"("elapsed_us":18446744073709551615}]})"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the comparison itself is the same line for all of
    // them.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ws_private_payload_json(c.table, std::nullopt), c.expected);
  }
}

TEST(WsPayload, SearchPreviewAndStatisticsWriteAbsentValuesAsNull) {
  SearchResponse search;
  search.query = "al";
  search.property = "name";
  search.mode = SearchMode::StartsWith;
  // The first hit has neither handle nor slot, and both are written as null while its node id 3 is
  // still given. The second has both, and its node id 7 appears inside the handle and again beside
  // it.
  search.hits = {SearchHit{std::nullopt, 3, "P", "Alma", false, std::nullopt},
                 SearchHit{kHandle, 7, "P", "Alf", true, 2}};
  search.bound = BoundInfo{2, 2, false};
  search.elapsed_ms = 1;

  ExpansionPreview lonely;
  lonely.slot = 5;
  lonely.node_type = "P";
  lonely.max_nodes = 5000;

  // The node limit is not set here, so the 5000 in the expected text comes from the default. Slot
  // 0 is a real slot and is written as 0, not null.
  ExpansionPreview typed;
  typed.slot = 0;
  typed.node_type = "P";
  typed.instance = false;
  // The entries are written under the key "relationships", and their counts, 4 and 1, add up to
  // the total of 5.
  typed.entries = {PreviewEntry{"KNOWS", "Q", 4, PreviewDirection::Out},
                   PreviewEntry{"LIKES", "R", 1, PreviewDirection::In}};
  typed.total_edges = 5;
  // The instance flag picks the scope text: true gives "node", as here, and false gives "type", as
  // in the preview above.
  ExpansionPreview node = lonely;
  node.instance = true;
  node.title = "Alma";

  PropertyStatsResponse stats;
  stats.node_type = "P";
  stats.node_count = 3;
  // The infinite sample of "w" and the absent sample of "c" both end up as null. In the values
  // list the NaN keeps its place, giving [null,2.5], so the number of entries is unchanged.
  stats.properties = {
      PropertyStat{"w",
                   "Float64",
                   2,
                   2,
                   {number_value(kNan), number_value(2.5)},
                   number_value(kInf),
                   false,
                   PropertyRole::Numeric},
      PropertyStat{"c", "String", 1, 1, {}, std::nullopt, true, PropertyRole::Unsuitable}};
  stats.numeric_candidates = {"w"};

  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // The records have different types, so each is written while the table is built and the loop
  // compares plain strings.
  const std::vector<Case> cases = {
      {"search of every type", ws_private_payload_json(search, "r2"),
       R"({"stamp":null,"protocol_version":10,"query":"al","property":"name","node_type":null,)"
       R"("mode":"starts-with","hits":[)"
       R"({"handle":null,"node_id":3,"node_type":"P","label":"Alma","label_truncated":false,"slot":null},)"
       R"({"handle":{"generation":"g","node_id":7},"node_id":7,"node_type":"P","label":"Alf",)"
       R"("label_truncated":true,"slot":2}],"bound":{"returned":2,"total":2,"truncated":false},)"
       R"("elapsed_ms":1,"request_id":"r2"})"},
      {"preview without relationships", ws_private_payload_json(node, std::nullopt),
       R"({"protocol_version":10,"slot":5,"scope":"node","node_type":"P","title":"Alma",)"
       R"("relationships":[],"total_edges":0,"max_nodes":5000})"},
      {"type preview", ws_private_payload_json(typed, std::nullopt),
       R"({"protocol_version":10,"slot":0,"scope":"type","node_type":"P","title":"",)"
       R"("relationships":[{"name":"KNOWS","direction":"out","other_type":"Q","count":4},)"
       R"({"name":"LIKES","direction":"in","other_type":"R","count":1}],)"
       R"("total_edges":5,"max_nodes":5000})"},
      {"statistics", ws_private_payload_json(stats, std::nullopt),
       R"({"protocol_version":10,"node_type":"P","node_count":3,"sampled":false,)"
       R"("exact_scan_ceiling":200000,"properties":[)"
       R"({"name":"w","value_type":"Float64","non_null":2,"unique":2,"values":[null,2.5],)"
       R"("sample":null,"approx":false,"role":"numeric"},)"
       R"({"name":"c","value_type":"String","non_null":1,"unique":1,"values":[],"sample":null,)"
       R"("approx":true,"role":"unsuitable"}],"numeric_candidates":["w"],)"
       R"("categorical_candidates":[],"caption_candidate":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(WsPayload, RecordsAndFieldDetailKeepTheirFieldOrder) {
  RecordTable table;
  table.stamp = kStamp;
  table.subset_revision = "0";
  table.generation = "g";
  table.columns = {RecordColumn{FieldRef::property("a"), "a", {}}};
  // The cell is in the missing state, which is written as "missing" and is distinct from the
  // "null" of a stored null. The absent slot of the row is written as null.
  table.rows = {RecordRow{kHandle, std::nullopt, true, {RecordCell::missing()}}};
  table.bound = BoundInfo{1, 1, false};
  table.missing_semantics = "m";
  EXPECT_EQ(ws_private_payload_json(table, "r"),
            R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"0","generation":"g",)"
            R"("columns":[{"field":{"kind":"property","name":"a"},"name":"a","types":[]}],)"
            R"("rows":[{"handle":{"generation":"g","node_id":7},"slot":null,"visible":true,)"
            R"("cells":[{"state":"missing"}]}],"bound":{"returned":1,"total":1,"truncated":false},)"
            R"("next_offset":null,"missing_semantics":"m","request_id":"r"})");

  // The float 1.0 keeps its fraction in the text, so it cannot be mistaken for an integer. The
  // initializers are positional and must follow the order of the struct's members.
  const FieldDetailResponse detail{
      kStamp, "0", kHandle, "n", {}, RecordCell::value(TypedValue::float64(1.0)), std::nullopt};
  EXPECT_EQ(ws_private_payload_json(detail, std::nullopt),
            R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"0",)"
            R"("handle":{"generation":"g","node_id":7},"field":"n","path":[],)"
            R"("cell":{"state":"value","value":{"type":"float64","value":1.0}},"page":null})");
}

TEST(WsPayload, EachRecordTravelsInOneTerminalFrameOfItsType) {
  struct Case {
    std::string name;
    FrameGroup group;
    std::string payload;
    MessageType type;
  };
  // Default-built records are enough, since this test compares the frame with the separately
  // written payload and not with a fixed text.
  const RecordTable table;
  const FieldDetailResponse detail;
  const ExpansionPreview preview;
  const SearchResponse search;
  const PropertyStatsResponse stats;
  // Both calls in a case must get the same record and request id, or the payload in the frame and
  // the expected one would differ.
  const std::vector<Case> cases = {
      {"node detail", encode_private_reply_frames(one_property_detail(), "r1"),
       ws_private_payload_json(one_property_detail(), "r1"), MessageType::NodeDetail},
      {"query table", encode_private_reply_frames(empty_table(), std::nullopt),
       ws_private_payload_json(empty_table(), std::nullopt), MessageType::QueryTable},
      {"records", encode_private_reply_frames(table, "x"), ws_private_payload_json(table, "x"),
       MessageType::Records},
      {"field detail", encode_private_reply_frames(detail, std::nullopt),
       ws_private_payload_json(detail, std::nullopt), MessageType::FieldDetail},
      {"expansion preview", encode_private_reply_frames(preview, std::nullopt),
       ws_private_payload_json(preview, std::nullopt), MessageType::ExpansionPreview},
      {"search", encode_private_reply_frames(search, std::nullopt),
       ws_private_payload_json(search, std::nullopt), MessageType::SearchResult},
      {"property statistics", encode_private_reply_frames(stats, std::nullopt),
       ws_private_payload_json(stats, std::nullopt), MessageType::PropertyStats},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops before the first frame of an empty group is read.
    ASSERT_EQ(c.group.size(), 1u);
    const Frame& frame = c.group[0];
    const FrameHeader header = frame_header(frame);
    // The header records the payload's own length, not the length of the frame, which may be
    // longer because its size is a multiple of four.
    EXPECT_EQ(header, (FrameHeader{10, static_cast<std::uint32_t>(c.type), 0, kFlagTerminal,
                                   static_cast<std::uint32_t>(c.payload.size()), 0}));
    EXPECT_EQ(frame.size() % 4, 0u);
    // The view is cut at the payload's length, so bytes that only fill up the frame are not
    // compared.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(frame.data()) + kHeaderBytes,
                               c.payload.size()),
              c.payload);
    EXPECT_TRUE(json::parse_value(c.payload).has_value()) << c.payload;
  }
  const std::string node_payload = cases[0].payload;
  // Relies on the node detail case being first in the table and carrying the id "r1".
  EXPECT_TRUE(node_payload.ends_with(R"(,"request_id":"r1"})")) << node_payload;
}

}  // namespace
}  // namespace ws_payload_tests
}  // namespace tarnel::visual
