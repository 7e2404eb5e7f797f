/*
 * Fixes the JSON form of record tables, single rows, and field details with their text, list and
 * map pages, and checks that counting agrees with writing. One shared list of cases feeds two
 * tests. The first compares the written text and measures it with a limit of exactly its length;
 * the second lowers the limit by one byte and expects a refusal. A case added to the list is
 * therefore covered by both.
 */
#include "visual-core/protocol/wire_record_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace wire_record_table_tests {
namespace {

namespace json = engine::json;

using Serialization = std::function<json::WriteStatus(json::JsonWriter&)>;

// The writer must be repeatable, because one test runs it twice: once to produce text and once to
// count.
struct Case {
  std::string name;
  Serialization write;
  std::string expected;
};

const NodeHandle kHandle{"g-1", 7};
const RevisionStamp kStamp{"g-1", "12"};

// A page of two rows out of five, chosen so that slots, cells and column types appear both filled
// and empty.
RecordTable small_table() {
  RecordTable table;
  table.stamp = kStamp;
  table.subset_revision = "3";
  table.generation = "g-1";
  // The derived column has no types, which must give an empty array. Its heading, "c1: degree", is
  // supplied here and not assembled by the writer from the field reference.
  table.columns = {RecordColumn{FieldRef::property("name"), "name", {"string"}},
                   RecordColumn{FieldRef::derived("c1", "degree"), "c1: degree", {}}};
  // Each row has two cells, one for each column in the same order. Together they cover the value,
  // null, missing and unavailable states, and the second row's absent slot is written as null.
  table.rows = {
      RecordRow{kHandle, 4, true, {RecordCell::value(TypedValue::string("a")), RecordCell::null()}},
      RecordRow{NodeHandle{"g-1", 9},
                std::nullopt,
                false,
                {RecordCell::missing(), RecordCell::unavailable("why")}}};
  // Two rows returned out of five, so the page is marked truncated and the next one starts at
  // offset 2.
  table.bound = BoundInfo{2, 5, true};
  table.next_offset = 2;
  table.missing_semantics = "m";
  return table;
}

// Everything but the page is constant, so that the output always begins with kDetailHead. A change
// to these values has to be made there too.
FieldDetailResponse detail_with(std::optional<FieldDetailPage> page) {
  return FieldDetailResponse{kStamp,
                             "3",
                             kHandle,
                             "tags",
                             {FieldPathSegment::key("k"), FieldPathSegment::index(2)},
                             RecordCell::value(TypedValue::int64("5")),
                             std::move(page)};
}

// Ends with the comma after the cell, so a case only appends its "page" member and the closing
// brace. It is converted to std::string before the + because a string_view cannot be joined to a
// literal that way.
constexpr std::string_view kDetailHead =
    R"({"stamp":{"generation":"g-1","revision":"12"},"subset_revision":"3",)"
    R"("handle":{"generation":"g-1","node_id":7},"field":"tags",)"
    R"("path":[{"kind":"key","key":"k"},{"kind":"index","index":2}],)"
    R"("cell":{"state":"value","value":{"type":"int64","value":"5"}},)";

// The cases are returned by value and run after this function has ended, so their writers must not
// refer to its locals.
std::vector<Case> cases() {
  // The closing page of a listing: no rows or columns, and a null next_offset, while stamp,
  // generation and the semantics text stay as in small_table().
  RecordTable last = small_table();
  last.rows.clear();
  last.columns.clear();
  last.bound = BoundInfo{0, 0, false};
  last.next_offset.reset();
  // The writer that needs last captures it by copy; a reference would dangle once the list is
  // returned. The others build their records when called.
  return {
      {"records page",
       [](json::JsonWriter& w) { return wire_write_record_table(w, small_table()); },
       R"({"stamp":{"generation":"g-1","revision":"12"},"subset_revision":"3","generation":"g-1",)"
       R"("columns":[{"field":{"kind":"property","name":"name"},"name":"name","types":["string"]},)"
       R"({"field":{"kind":"derived","calculation_id":"c1","column":"degree"},"name":"c1: degree","types":[]}],)"
       R"("rows":[{"handle":{"generation":"g-1","node_id":7},"slot":4,"visible":true,)"
       R"("cells":[{"state":"value","value":{"type":"string","value":"a"}},{"state":"null"}]},)"
       R"({"handle":{"generation":"g-1","node_id":9},"slot":null,"visible":false,)"
       R"("cells":[{"state":"missing"},{"state":"unavailable","reason":"why"}]}],)"
       R"("bound":{"returned":2,"total":5,"truncated":true},"next_offset":2,"missing_semantics":"m"})"},
      {"last page, no rows",
       [last](json::JsonWriter& w) { return wire_write_record_table(w, last); },
       R"({"stamp":{"generation":"g-1","revision":"12"},"subset_revision":"3","generation":"g-1",)"
       R"("columns":[],"rows":[],"bound":{"returned":0,"total":0,"truncated":false},)"
       R"("next_offset":null,"missing_semantics":"m"})"},
      {"row without cells",
       [](json::JsonWriter& w) {
         // Slot 0 is a real slot and must be written as 0, not as the null of an absent one.
         return wire_write_record_row(w, RecordRow{kHandle, 0, false, {}});
       },
       R"({"handle":{"generation":"g-1","node_id":7},"slot":0,"visible":false,"cells":[]})"},
      {"field detail without page",
       [](json::JsonWriter& w) { return wire_write_field_detail_response(w, detail_with({})); },
       std::string(kDetailHead) + R"("page":null})"},
      {"text page, total bytes a string",
       [](json::JsonWriter& w) {
         // The byte total is held as text and stays quoted, while both offsets are plain numbers.
         // The quote inside the text is escaped.
         return wire_write_field_detail_response(
             w, detail_with(FieldTextPage{3, "70000", "h\"i", 32771}));
       },
       std::string(kDetailHead) +
           R"("page":{"kind":"text","offset":3,"total_bytes":"70000","text":"h\"i","next_offset":32771}})"},
      {"last text page",
       [](json::JsonWriter& w) {
         return wire_write_field_detail_page(w, FieldTextPage{0, "2", "hi", std::nullopt});
       },
       R"({"kind":"text","offset":0,"total_bytes":"2","text":"hi","next_offset":null})"},
      {"list page",
       [](json::JsonWriter& w) {
         // Starting at item 1 with two items, the page ends at 3. That offset is written even
         // though it equals the total, so null depends on the field being absent and not on a
         // comparison.
         return wire_write_field_detail_page(
             w, FieldListPage{1, 3, {RecordCell::null(), RecordCell::missing()}, 3});
       },
       R"({"kind":"list","offset":1,"total_items":3,"items":[{"state":"null"},{"state":"missing"}],"next_offset":3})"},
      {"empty list page",
       [](json::JsonWriter& w) {
         return wire_write_field_detail_page(w, FieldListPage{0, 0, {}, std::nullopt});
       },
       R"({"kind":"list","offset":0,"total_items":0,"items":[],"next_offset":null})"},
      {"map page, entries in given order",
       [](json::JsonWriter& w) {
         // The entries form an array, so z stays ahead of a; sorting would lose the order of the
         // map.
         return wire_write_field_detail_page(
             w, FieldMapPage{0,
                             2,
                             {FieldMapEntry{"z", RecordCell::null()},
                              FieldMapEntry{"a", RecordCell::truncated("p", "r")}},
                             std::nullopt});
       },
       R"({"kind":"map","offset":0,"total_items":2,"entries":[{"key":"z","cell":{"state":"null"}},)"
       R"({"key":"a","cell":{"state":"truncated","preview":"p","reason":"r"}}],"next_offset":null})"},
      {"empty map page",
       [](json::JsonWriter& w) {
         // A page that starts at the very end, offset 4 of 4: no entries and no next offset, but
         // still a complete object.
         return wire_write_field_detail_page(w, FieldMapPage{4, 4, {}, std::nullopt});
       },
       R"({"kind":"map","offset":4,"total_items":4,"entries":[],"next_offset":null})"},
  };
}

// Passing the exact length as the limit shows both that the limit is inclusive and that the
// counter sees the same bytes as the text writer.
TEST(WireRecordTable, WritesMembersInOrderAndCountsTheSameBytes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.write), c.expected);
    auto size = json::measure_json(c.expected.size(), c.write);
    // Ends the test before the result is dereferenced if the measurement was refused.
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, c.expected.size());
  }
}

TEST(WireRecordTable, CountingRefusesOneByteShort) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // No expected text is empty, so the subtraction cannot wrap around.
    const std::uint64_t limit = c.expected.size() - 1;
    auto size = json::measure_json(limit, c.write);
    ASSERT_FALSE(size.has_value());
    EXPECT_EQ(size.error().message,
              "serialized value exceeds its " + std::to_string(limit) + " byte limit");
  }
}

}  // namespace
}  // namespace wire_record_table_tests
}  // namespace tarnel::visual
