/*
 * Runs records_page against a session of four small nodes and checks paging, refusals, cell
 * contents and the byte limit. A request lists handles, property names and optional field
 * references; the result is a table of rows with a bound and a next offset. Most tests build
 * requests with handles_of and request_of, and page_of unwraps a result that should succeed.
 * Longer handle lists repeat the same four nodes, so a large page needs no large graph.
 */
#include "visual-core/records/records_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/session/session_open.h"
#include "visual-core/subset/subset_field_cell.h"

namespace tarnel::visual {
namespace records_page_tests {
namespace {

using engine::Value;

const std::string kBigText(4000, 'x');

// Four nodes of type "P": "v" is int64 1, "s", a stored null, and absent; "big" a 4000-byte text.
std::shared_ptr<Session> open_session() {
  fixtures::ContainerDescription g;
  // The index is the node id, and the four entries cover a number, a text, a stored null and no
  // value at all.
  const std::optional<Value> values[] = {Value::int64(1), Value::string("s"), Value::null(),
                                         std::nullopt};
  for (std::int64_t i = 0; i < 4; ++i) {
    std::vector<std::pair<std::string, Value>> properties = {{"big", Value::string(kBigText)}};
    // Nothing is added for the last node, so its "v" is absent and not null.
    if (values[i]) properties.emplace_back("v", *values[i]);
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string("n" + std::to_string(i)), "P", std::move(properties)});
  }
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value());
  auto session = session_from_graph(*graph, "g", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

// `count` handles cycling over the four nodes.
std::vector<NodeHandle> handles_of(const Session& session, std::size_t count) {
  std::vector<NodeHandle> handles;
  for (std::size_t i = 0; i < count; ++i) {
    // The generation has to be the session's own, since a handle from another one is refused.
    handles.push_back(NodeHandle{session.generation(), static_cast<std::uint32_t>(i % 4)});
  }
  return handles;
}

RecordsRequest request_of(std::vector<NodeHandle> handles, std::vector<std::string> fields,
                          std::uint32_t offset, std::uint32_t limit) {
  RecordsRequest request;
  request.handles = std::move(handles);
  request.fields = std::move(fields);
  request.offset = offset;
  request.limit = limit;
  return request;
}

// A failure is recorded and an empty table returned, so the caller can go on without dereferencing
// an error.
RecordTable page_of(const Session& session, const RecordsRequest& request) {
  auto table = records_page(session, request);
  EXPECT_TRUE(table.has_value()) << (table ? "" : core_error_display(table.error()));
  return table ? *table : RecordTable{};
}

TEST(RecordsPage, PagesThroughTheHandles) {
  const auto session = open_session();
  struct Case {
    std::string name;
    std::size_t handles;
    std::uint32_t offset;
    std::uint32_t limit;
    std::size_t rows;
    BoundInfo bound;
    std::optional<std::uint32_t> next_offset;
  };
  // The bound holds the rows returned, the handles from the offset onward, and whether rows were
  // left out. For the middle page, offset 1 of 4 handles leaves 3, two are returned and the next
  // offset is 1 + 2 = 3. A limit of zero is marked as cut short but gives no next offset, since it
  // would not advance.
  const Case cases[] = {
      {"offset at the end", 4, 4, 10, 0, {0, 0, false}, std::nullopt},
      {"offset past the end", 4, 9, 10, 0, {0, 0, false}, std::nullopt},
      {"500 rows at most", 1200, 0, 1000, 500, {500, 1200, true}, 500},
      {"limit zero", 4, 1, 0, 0, {0, 3, true}, std::nullopt},
      {"the last page", 4, 2, 5, 2, {2, 2, false}, std::nullopt},
      {"a middle page", 4, 1, 2, 2, {2, 3, true}, 3},
      {"no handles", 0, 0, 10, 0, {0, 0, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordTable table =
        page_of(*session, request_of(handles_of(*session, c.handles), {"v"}, c.offset, c.limit));
    ASSERT_EQ(table.rows.size(), c.rows);
    EXPECT_EQ(table.bound, c.bound);
    EXPECT_EQ(table.next_offset, c.next_offset);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      // Handles cycle through the four nodes, so the row's position modulo 4 gives its node even
      // on the page of 500.
      EXPECT_EQ(table.rows[i].handle.node_id, (c.offset + i) % 4);
    }
  }
}

TEST(RecordsPage, RefusesBeforeReadingTheView) {
  const auto session = open_session();
  struct Case {
    std::string name;
    RecordsRequest request;
    std::string_view error;
  };
  // Property names and references count together: 20 + 13 = 33, one more than the 32 columns
  // allowed.
  RecordsRequest too_many_fields = request_of(handles_of(*session, 1), {}, 0, 10);
  too_many_fields.fields.assign(20, "v");
  too_many_fields.field_refs = std::vector<FieldRef>(13, FieldRef::derived("c", "x"));
  // Dropping one reference brings the total to exactly 32, so the request gets past the count and
  // fails on the empty name instead.
  RecordsRequest thirty_two = too_many_fields;
  thirty_two.field_refs->pop_back();
  thirty_two.fields.back() = "";
  RecordsRequest empty_column = request_of(handles_of(*session, 1), {"v"}, 0, 10);
  empty_column.field_refs = std::vector<FieldRef>{FieldRef::derived("c", "")};
  RecordsRequest long_calculation = empty_column;
  long_calculation.field_refs =
      std::vector<FieldRef>{FieldRef::derived(std::string(257, 'c'), "x")};
  std::vector<NodeHandle> foreign = handles_of(*session, 3);
  // The limit in this case is 1, so the bad handle at index 2 lies outside the page; it is refused
  // because the whole list is checked.
  foreign[2].generation = "other";
  const Case cases[] = {
      {"5001 handles", request_of(handles_of(*session, 5001), {"v"}, 0, 10), kRecordsTooManyText},
      {"20 fields and 13 references", too_many_fields, kRecordsTooManyText},
      {"32 columns pass the count; an empty name does not", thirty_two, kRecordsFieldNameText},
      {"257-byte property name",
       request_of(handles_of(*session, 1), {std::string(257, 'p')}, 0, 10), kRecordsFieldNameText},
      {"empty derived column", empty_column, kRecordsFieldNameText},
      {"257-byte calculation id", long_calculation, kRecordsFieldNameText},
      {"a handle of another generation", request_of(foreign, {"v"}, 0, 1), kRecordsGenerationText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = records_page(*session, c.request);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(core_error_display(table.error()), c.error);
  }
  // 5000 handles and a 256-byte name are within bounds.
  EXPECT_TRUE(
      records_page(*session, request_of(handles_of(*session, 5000), {std::string(256, 'p')}, 0, 1))
          .has_value());
}

TEST(RecordsPage, FillsColumnsRowsAndTypes) {
  const auto session = open_session();
  {
    // The lock is confined to this block so that it is released before records_page reads the
    // session.
    auto guard = session_write_lock(*session);
    ASSERT_TRUE(guard.has_value());
    SharedView& view = guard->view();
    view.revision = 7;
    view.subset_revision = 2;
    auto slot = slot_for_node(view.slots, 1, "P", "n1");
    ASSERT_TRUE(slot.has_value());
    view.subset.visible_nodes = {NodeHandle{session->generation(), 1}};
    // Only node 0 gets a derived value, so the other three must be reported as outside the
    // calculation.
    view.derived[{"c1", "degree"}] = DerivedColumn{"", {{0, TypedValue::int64("3")}}};
  }
  RecordsRequest request = request_of(handles_of(*session, 4), {"v"}, 0, 10);
  request.field_refs = std::vector<FieldRef>{FieldRef::derived("c1", "degree")};
  const RecordTable table = page_of(*session, request);

  EXPECT_EQ(table.stamp, revision_stamp_new(session->generation(), 7));
  EXPECT_EQ(table.subset_revision, "2");
  EXPECT_EQ(table.generation, session->generation());
  EXPECT_EQ(table.missing_semantics,
            "missing means absent in this snapshot; storage may have erased source null/absence "
            "distinctions");
  ASSERT_EQ(table.columns.size(), 2u);
  // The types are those of the values 1 and "s"; the null of node 2 and the absent value of node 3
  // add none.
  EXPECT_EQ(table.columns[0], (RecordColumn{FieldRef::property("v"), "v", {"int64", "string"}}));
  EXPECT_EQ(table.columns[1],
            (RecordColumn{FieldRef::derived("c1", "degree"), "c1: degree", {"int64"}}));
  ASSERT_EQ(table.rows.size(), 4u);
  // The read lock ends with the lambda. The slot number is looked up rather than assumed, so the
  // test does not depend on how slots are assigned.
  const auto slot_of_node_1 = [&] {
    auto guard = session_read_lock(*session);
    return guard->view().slots.node_slots.at(1);
  }();
  struct Expected {
    std::optional<std::uint32_t> slot;
    bool visible;
    std::vector<RecordCell> cells;
  };
  // Node 1 is the only one with a slot and the only visible one, yet it still has no derived
  // value: being visible and being part of a calculation are independent.
  const Expected expected[] = {
      {std::nullopt,
       false,
       {RecordCell::value(TypedValue::int64("1")), RecordCell::value(TypedValue::int64("3"))}},
      {slot_of_node_1,
       true,
       {RecordCell::value(TypedValue::string("s")),
        RecordCell::unavailable(std::string(kOutsideCalculationReason))}},
      {std::nullopt,
       false,
       {RecordCell::null(), RecordCell::unavailable(std::string(kOutsideCalculationReason))}},
      {std::nullopt,
       false,
       {RecordCell::missing(), RecordCell::unavailable(std::string(kOutsideCalculationReason))}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.rows[i].handle,
              (NodeHandle{session->generation(), static_cast<std::uint32_t>(i)}));
    EXPECT_EQ(table.rows[i].slot, expected[i].slot);
    EXPECT_EQ(table.rows[i].visible, expected[i].visible);
    EXPECT_EQ(table.rows[i].cells, expected[i].cells);
  }
}

TEST(RecordsPage, StopsBeforeTwoMebibytesOfRows) {
  const auto session = open_session();
  // Each row carries 32 * 4000 = 128000 bytes of text, so 100 rows would need 12.8 million bytes
  // and the page has to end early.
  const RecordsRequest request =
      request_of(handles_of(*session, 100), std::vector<std::string>(32, "big"), 0, 100);
  const RecordTable table = page_of(*session, request);
  ASSERT_FALSE(table.rows.empty());
  // One row can stand for the others because the nodes differ in a single digit, which keeps the
  // lengths equal.
  const std::uint64_t row_bytes = engine::json::write_compact([&](engine::json::JsonWriter& w) {
                                    return wire_write_record_row(w, table.rows[0]);
                                  }).size();
  const std::uint64_t rows = table.rows.size();
  // Together the two checks prove that the page holds the largest number of rows that fits: this
  // many stay within the limit and one more would pass it. The extra byte per row leaves room for
  // a separator.
  EXPECT_LE(kRecordsReservedBytes + rows * (row_bytes + 1), kRecordsMaxBytes);
  EXPECT_GT(kRecordsReservedBytes + (rows + 1) * (row_bytes + 1), kRecordsMaxBytes);
  EXPECT_EQ(table.bound, (BoundInfo{static_cast<std::uint32_t>(rows), 100, true}));
  EXPECT_EQ(table.next_offset, rows);
  // The type appears once, however many rows share it.
  EXPECT_EQ(table.columns[0].types, std::vector<std::string>{"string"});
}

TEST(RecordsPage, RefusesAPagePastItsCeiling) {
  const auto session = open_session();
  RecordsRequest request =
      request_of(handles_of(*session, 100), std::vector<std::string>(16, "big"), 0, 100);
  // The name is at the allowed 256 bytes, but JSON writes each of these bytes as six, which makes
  // 1536 per name.
  const std::string control(256, '\x01');
  // With the 16 properties this makes 32 columns, the most allowed. Two names in each of 16
  // references come to 49152 escaped bytes before the labels repeat them, and the request is
  // refused outright instead of getting a shorter page.
  request.field_refs = std::vector<FieldRef>(16, FieldRef::derived(control, control));
  auto table = records_page(*session, request);
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(core_error_display(table.error()), "record response exceeds its byte ceiling");
}

// The order of the request is kept, b before a, with references after the plain names. A reference
// may itself name a property, as z does.
TEST(RecordsColumns, PropertiesThenReferences) {
  RecordsRequest request;
  request.fields = {"b", "a"};
  request.field_refs = std::vector<FieldRef>{FieldRef::derived("c", "x"), FieldRef::property("z")};
  EXPECT_EQ(records_columns(request),
            (std::vector<FieldRef>{FieldRef::property("b"), FieldRef::property("a"),
                                   FieldRef::derived("c", "x"), FieldRef::property("z")}));
  // Absent references are valid and leave just the named properties.
  request.field_refs.reset();
  EXPECT_EQ(records_columns(request),
            (std::vector<FieldRef>{FieldRef::property("b"), FieldRef::property("a")}));
}

}  // namespace
}  // namespace records_page_tests
}  // namespace tarnel::visual
