// The value-tree forms of records pages, field-detail answers and query tables: the same members
// and values as the field-order text, every object's keys sorted.
#include "visual-core/protocol/record_table_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/visual-core/protocol/wire_text_cases.h"
#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_record_table.h"

namespace tarnel::visual {
namespace record_table_values_tests {
namespace {

namespace json = engine::json;
using wire_text_cases::Case;
using wire_text_cases::check_cases;
using wire_text_cases::in_object;
using wire_text_cases::tree_object;

// The stamp and handle share generation "g" and the number 7, but the stamp writes its revision as
// a string and the handle writes its node id as a number.
const RevisionStamp kStamp{"g", "7"};
const NodeHandle kHandle{"g", 7};

// A page with nothing after it: next_offset is left unset and must be written as null. Its one row
// has no slot, which is also written as null, and is not visible.
RecordTable last_page() {
  RecordTable table;
  table.stamp = kStamp;
  table.subset_revision = "2";
  table.generation = "g";
  table.columns = {RecordColumn{FieldRef::property("n"), "n", {}}};
  table.rows = {RecordRow{kHandle, std::nullopt, false, {RecordCell::null()}}};
  table.bound = BoundInfo{1, 1, false};
  table.missing_semantics = "m";
  return table;
}

// Fixes the stamp, subset revision, handle and field name, so the detail cases differ only in
// path, cell and page. The by-value arguments are moved into the response.
FieldDetailResponse detail_with(std::vector<FieldPathSegment> path, RecordCell cell,
                                std::optional<FieldDetailPage> page) {
  return FieldDetailResponse{kStamp,         "2", kHandle, "f", std::move(path), std::move(cell),
                             std::move(page)};
}

// In sorted order "page" and "path" fall between "handle" and "stamp", so this head and the tail
// below enclose the two members that vary. A string_view cannot be joined to a literal with +,
// which is why the cases first copy each piece into a std::string.
constexpr std::string_view kDetailTreeHead =
    R"({"cell":{"state":"value","value":{"type":"float64","value":2.5}},"field":"f",)"
    R"("handle":{"generation":"g","node_id":7},)";
constexpr std::string_view kDetailTreeTail =
    R"("stamp":{"generation":"g","revision":"7"},"subset_revision":"2"})";

TEST(RecordTableValues, RecordsAndFieldDetailTrees) {
  // 2.5 is exact in binary, so its text has no rounding to allow for. A float64 is written as a
  // bare number, whereas the int64 cell in the query table test is written as quoted digits.
  const RecordCell number = RecordCell::value(TypedValue::float64(2.5));
  const RecordTable table = last_page();
  const FieldDetailResponse plain = detail_with({}, number, std::nullopt);
  // The page starts at offset 0 and holds three bytes, so the next one starts at 3. The total is
  // passed in as a string and must stay quoted, unlike total_items on list and map pages.
  const FieldDetailResponse text = detail_with({}, number, FieldTextPage{0, "100000", "abc", 3});
  // The path has two kinds of segment, an index and a key, each written with a "kind" tag beside
  // its value. Their order is the route to the value, so sorting may reorder keys inside a segment
  // but must not move the segments.
  const FieldDetailResponse path =
      detail_with({FieldPathSegment::index(3), FieldPathSegment::key("a")}, number,
                  FieldListPage{0, 0, {}, std::nullopt});
  // The offset equals the total, so this page lies just past the last entry: it has no entries and
  // its next_offset is null.
  const FieldDetailResponse map = detail_with({}, number, FieldMapPage{2, 2, {}, std::nullopt});
  // Each case gives a name, the streaming writer, the value tree, then the field-order text and
  // the sorted text. Both forms are made from the same local record, so a member missing from one
  // of them shows as a difference. The writers capture those locals by reference, so the locals
  // must outlive this call.
  check_cases({
      {"last page with an unslotted row",
       [&](json::JsonWriter& w) { return wire_write_record_table(w, table); },
       serialize_record_table_to_value(table),
       R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"2","generation":"g",)"
       R"("columns":[{"field":{"kind":"property","name":"n"},"name":"n","types":[]}],)"
       R"("rows":[{"handle":{"generation":"g","node_id":7},"slot":null,"visible":false,)"
       R"("cells":[{"state":"null"}]}],"bound":{"returned":1,"total":1,"truncated":false},)"
       R"("next_offset":null,"missing_semantics":"m"})",
       R"({"bound":{"returned":1,"total":1,"truncated":false},)"
       R"("columns":[{"field":{"kind":"property","name":"n"},"name":"n","types":[]}],)"
       R"("generation":"g","missing_semantics":"m","next_offset":null,)"
       R"("rows":[{"cells":[{"state":"null"}],"handle":{"generation":"g","node_id":7},)"
       R"("slot":null,"visible":false}],"stamp":{"generation":"g","revision":"7"},)"
       R"("subset_revision":"2"})"},
      {"plain number, no page",
       [&](json::JsonWriter& w) { return wire_write_field_detail_response(w, plain); },
       serialize_field_detail_response_to_value(plain),
       R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"2",)"
       R"("handle":{"generation":"g","node_id":7},"field":"f","path":[],)"
       R"("cell":{"state":"value","value":{"type":"float64","value":2.5}},"page":null})",
       std::string(kDetailTreeHead) + R"("page":null,"path":[],)" + std::string(kDetailTreeTail)},
      {"text page, total bytes a string",
       [&](json::JsonWriter& w) { return wire_write_field_detail_response(w, text); },
       serialize_field_detail_response_to_value(text),
       R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"2",)"
       R"("handle":{"generation":"g","node_id":7},"field":"f","path":[],)"
       R"("cell":{"state":"value","value":{"type":"float64","value":2.5}},)"
       R"("page":{"kind":"text","offset":0,"total_bytes":"100000","text":"abc","next_offset":3}})",
       std::string(kDetailTreeHead) +
           R"("page":{"kind":"text","next_offset":3,"offset":0,"text":"abc",)"
           R"("total_bytes":"100000"},"path":[],)" +
           std::string(kDetailTreeTail)},
      {"index then key path, empty list page",
       [&](json::JsonWriter& w) { return wire_write_field_detail_response(w, path); },
       serialize_field_detail_response_to_value(path),
       R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"2",)"
       R"("handle":{"generation":"g","node_id":7},"field":"f",)"
       R"("path":[{"kind":"index","index":3},{"kind":"key","key":"a"}],)"
       R"("cell":{"state":"value","value":{"type":"float64","value":2.5}},)"
       R"("page":{"kind":"list","offset":0,"total_items":0,"items":[],"next_offset":null}})",
       std::string(kDetailTreeHead) +
           R"("page":{"items":[],"kind":"list","next_offset":null,"offset":0,"total_items":0},)"
           R"("path":[{"index":3,"kind":"index"},{"key":"a","kind":"key"}],)" +
           std::string(kDetailTreeTail)},
      {"empty map page",
       [&](json::JsonWriter& w) { return wire_write_field_detail_response(w, map); },
       serialize_field_detail_response_to_value(map),
       R"({"stamp":{"generation":"g","revision":"7"},"subset_revision":"2",)"
       R"("handle":{"generation":"g","node_id":7},"field":"f","path":[],)"
       R"("cell":{"state":"value","value":{"type":"float64","value":2.5}},)"
       R"("page":{"kind":"map","offset":2,"total_items":2,"entries":[],"next_offset":null}})",
       std::string(kDetailTreeHead) +
           R"("page":{"entries":[],"kind":"map","next_offset":null,"offset":2,"total_items":2},)"
           R"("path":[],)" +
           std::string(kDetailTreeTail)},
  });
}

// These helpers add a single entry to an object that already has content; the "a":1 in the
// expected texts is that earlier content and must survive.
TEST(RecordTableValues, EntryWritersAddOneKey) {
  // A truncated cell carries a preview and a reason. Field order puts "state" first, while sorting
  // moves it last, behind "preview" and "reason".
  const std::vector<RecordRow> rows = {
      RecordRow{kHandle, 3, true, {RecordCell::truncated("p", "r")}}};
  // The two cells differ in shape: an unavailable cell has a reason beside its state, a missing
  // one has the state alone.
  const std::vector<RecordCell> cells = {RecordCell::unavailable("why"), RecordCell::missing()};
  // The keys are deliberately out of alphabetical order. Entries form an array, so "z" must stay
  // ahead of "a" in both texts; only the keys inside each entry are sorted.
  const std::vector<FieldMapEntry> entries = {FieldMapEntry{"z", RecordCell::null()},
                                              FieldMapEntry{"a", RecordCell::missing()}};
  const std::optional<FieldDetailPage> page =
      FieldDetailPage{FieldListPage{1, 2, {RecordCell::null()}, std::nullopt}};
  check_cases({
      {"rows", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         // The streaming writer for rows emits just the array, so the key has to be written first
         // or the object would hold a value without a name. The tree helper sets "rows" itself.
         TARNEL_TRY_VOID(w.key("rows"));
         return wire_write_record_rows(w, rows);
       }),
       tree_object([&](json::Object& o) { serialize_record_rows_entry_to_value(o, rows); }),
       R"({"a":1,"rows":[{"handle":{"generation":"g","node_id":7},"slot":3,"visible":true,)"
       R"("cells":[{"state":"truncated","preview":"p","reason":"r"}]}]})",
       R"({"a":1,"rows":[{"cells":[{"preview":"p","reason":"r","state":"truncated"}],)"
       R"("handle":{"generation":"g","node_id":7},"slot":3,"visible":true}]})"},
      {"cells under the caller's key", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         // Cells can sit under different names, here "items" and in the next case "cells". The
         // streaming side writes the key separately, while the tree helper takes it as an
         // argument, so the two names must be kept equal by hand.
         TARNEL_TRY_VOID(w.key("items"));
         return write_record_cells_json(w, cells);
       }),
       tree_object(
           [&](json::Object& o) { serialize_record_cells_entry_to_value(o, "items", cells); }),
       R"({"a":1,"items":[{"state":"unavailable","reason":"why"},{"state":"missing"}]})",
       R"({"a":1,"items":[{"reason":"why","state":"unavailable"},{"state":"missing"}]})"},
      {"no cells", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         TARNEL_TRY_VOID(w.key("cells"));
         // An empty list still gives an entry holding [], not a missing key.
         return write_record_cells_json(w, {});
       }),
       tree_object([&](json::Object& o) { serialize_record_cells_entry_to_value(o, "cells", {}); }),
       R"({"a":1,"cells":[]})", R"({"a":1,"cells":[]})"},
      {"page",
       in_object([&](json::JsonWriter& w) { return write_field_detail_page_entry_json(w, page); }),
       tree_object([&](json::Object& o) { serialize_field_detail_page_entry_to_value(o, page); }),
       R"({"a":1,"page":{"kind":"list","offset":1,"total_items":2,"items":[{"state":"null"}],)"
       R"("next_offset":null}})",
       R"({"a":1,"page":{"items":[{"state":"null"}],"kind":"list","next_offset":null,"offset":1,)"
       R"("total_items":2}})"},
      {"no page", in_object([&](json::JsonWriter& w) {
         // The page writer emits its own key, so no key call comes before it. With no page the
         // entry remains and holds null.
         return write_field_detail_page_entry_json(w, std::nullopt);
       }),
       tree_object(
           [&](json::Object& o) { serialize_field_detail_page_entry_to_value(o, std::nullopt); }),
       R"({"a":1,"page":null})", R"({"a":1,"page":null})"},
      {"entries in stored order", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         TARNEL_TRY_VOID(w.key("entries"));
         return wire_write_field_map_entries(w, entries);
       }),
       tree_object(
           [&](json::Object& o) { serialize_field_detail_entries_entry_to_value(o, entries); }),
       R"({"a":1,"entries":[{"key":"z","cell":{"state":"null"}},{"key":"a","cell":{"state":"missing"}}]})",
       R"({"a":1,"entries":[{"cell":{"state":"null"},"key":"z"},{"cell":{"state":"missing"},"key":"a"}]})"},
  });
}

// Uses numbers at the ends of their ranges to show that neither form passes them through a double.
// The largest uint64, 18446744073709551615, would round to 18446744073709551616 there.
TEST(RecordTableValues, QueryTableTreeSortsKeysAndKeepsNumbersWhole) {
  // Members not set below still appear in the text: the stamp as null, the lists as [], elapsed_ms
  // as 0 and the flags as false.
  QueryTable table;
  table.columns = {"a"};
  // The same value is stored twice, as one row of one column each time. The typed cell keeps it as
  // quoted digits, while the data array keeps it as a bare JSON number, so both spellings of the
  // smallest int64 are checked.
  table.cells = {{RecordCell::value(TypedValue::int64("-9223372036854775808"))}};
  table.data = {{json::Value(json::Number::from_i64(std::numeric_limits<std::int64_t>::min()))}};
  table.bound = BoundInfo{1, 1, false};
  // The profile is optional and set here, so it appears as an array. Its clause objects have their
  // keys sorted too, which moves "elapsed_us" ahead of "rows_in".
  table.profile = std::vector<ClauseProfile>{
      ClauseProfile{"MATCH", 1, 1, std::numeric_limits<std::uint64_t>::max()}};
  check_cases({
      {"one row", [&](json::JsonWriter& w) { return wire_write_query_table(w, table); },
       serialize_query_table_to_value(table),
       R"({"cells":[[{"state":"value","value":{"type":"int64","value":"-9223372036854775808"}}]],)"
       R"("stamp":null,"row_references":[],"graph_references_truncated":false,)"
       R"("protocol_version":10,"columns":["a"],"data":[[-9223372036854775808]],)"
       R"("bound":{"returned":1,"total":1,"truncated":false},"elapsed_ms":0,"node_ids":[],)"
       R"("relationships":[],"explain":false,"warnings":[],)"
       R"("profile":[{"clause_name":"MATCH","rows_in":1,"rows_out":1,)"
       R"("elapsed_us":18446744073709551615}]})",
       R"({"bound":{"returned":1,"total":1,"truncated":false},)"
       R"("cells":[[{"state":"value","value":{"type":"int64","value":"-9223372036854775808"}}]],)"
       R"("columns":["a"],"data":[[-9223372036854775808]],"elapsed_ms":0,"explain":false,)"
       R"("graph_references_truncated":false,"node_ids":[],)"
       R"("profile":[{"clause_name":"MATCH","elapsed_us":18446744073709551615,"rows_in":1,)"
       R"("rows_out":1}],"protocol_version":10,"relationships":[],"row_references":[],)"
       R"("stamp":null,"warnings":[]})"},
  });
}

}  // namespace
}  // namespace record_table_values_tests
}  // namespace tarnel::visual
