/*
 * Compares two JSON forms of the same records: text streamed in field order, and a value tree
 * whose keys come out sorted. Most tests hand check_cases a list in which each case names a
 * record, its streaming writer, its tree and the text expected from each. Member writers are
 * wrapped by in_object and their trees by tree_object, which both put "a":1 first, so the
 * separator is tested as well. Stamps, handles, typed values, cells, references, slices and
 * history are covered, with edge values in each group.
 */
#include "visual-core/protocol/wire_record_values.h"
#include "tests/visual-core/protocol/wire_text_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/wire_appearance_records.h"
#include "visual-core/protocol/wire_history_records.h"
#include "visual-core/protocol/wire_members.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_slice_records.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace wire_record_values_tests {
namespace {

namespace json = engine::json;
using namespace wire_text_cases;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Generation sorts before revision, so both forms of a stamp are the same text here; the cases
// differ in values, keys and absence.
TEST(WireRecordValues, Stamps) {
  const RevisionStamp zero{"g", "0"};
  // Built from the integer, unlike the others, to check the conversion to decimal text. The
  // largest 64-bit value is far beyond 2^53, up to which a double holds every integer, and so a
  // revision travels as a string.
  const RevisionStamp max = revision_stamp_new("g", std::numeric_limits<std::uint64_t>::max());
  const RevisionStamp escaped{"a\"b\x01", "17"};
  check_cases({
      {"revision zero", [&](json::JsonWriter& w) { return wire_write_revision_stamp(w, zero); },
       serialize_revision_stamp_to_value(zero), R"({"generation":"g","revision":"0"})",
       R"({"generation":"g","revision":"0"})"},
      {"largest revision, a string",
       [&](json::JsonWriter& w) { return wire_write_revision_stamp(w, max); },
       serialize_optional_revision_stamp_to_value(max),
       R"({"generation":"g","revision":"18446744073709551615"})",
       R"({"generation":"g","revision":"18446744073709551615"})"},
      {"escaped generation",
       [&](json::JsonWriter& w) { return wire_write_revision_stamp(w, escaped); },
       serialize_revision_stamp_to_value(escaped), R"({"generation":"a\"b\u0001","revision":"17"})",
       R"({"generation":"a\"b\u0001","revision":"17"})"},
      {"stamp member after another", in_object([&](json::JsonWriter& w) {
         // The plain stamp converts to an optional that is present, so the optional writer must
         // give the same object as the required one.
         return wire_write_field_optional_revision_stamp(w, "stamp", zero);
       }),
       tree_object([&](json::Object& o) { serialize_stamp_field_to_value(o, zero); }),
       R"({"a":1,"stamp":{"generation":"g","revision":"0"}})",
       R"({"a":1,"stamp":{"generation":"g","revision":"0"}})"},
      {"absent stamp is null", in_object([&](json::JsonWriter& w) {
         // Absence keeps the key and writes null, so a reader always finds the member.
         return wire_write_field_optional_revision_stamp(w, "stamp", std::nullopt);
       }),
       tree_object([&](json::Object& o) { serialize_stamp_field_to_value(o, std::nullopt); }),
       R"({"a":1,"stamp":null})", R"({"a":1,"stamp":null})"},
      {"caller's key", in_object([&](json::JsonWriter& w) {
         // This writer takes its key from the caller, while the tree helper used above adds its
         // stamp under "stamp" by itself. The tree is therefore built by inserting the value under
         // the same key.
         return wire_write_field_revision_stamp(w, "input_stamp", zero);
       }),
       tree_object([&](json::Object& o) {
         o.insert("input_stamp", serialize_revision_stamp_to_value(zero));
       }),
       R"({"a":1,"input_stamp":{"generation":"g","revision":"0"}})",
       R"({"a":1,"input_stamp":{"generation":"g","revision":"0"}})"},
  });
  // With no surrounding object, an absent stamp is still a null value and not an empty text.
  EXPECT_EQ(json::to_json_text(serialize_optional_revision_stamp_to_value(std::nullopt)), "null");
}

// The other member cases follow "a":1 and so always need a comma. Here the bound is the first
// member and must not have one, while the kind after it must.
TEST(WireRecordValues, MemberWriterOpensAnEmptyObjectWithoutAComma) {
  const std::string text = json::write_compact([](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(wire_write_field_bound_info(w, "bound", BoundInfo{1, 2, true}));
    TARNEL_TRY_VOID(wire_write_field_kind(w, "x"));
    return w.end_object();
  });
  EXPECT_EQ(text, R"({"bound":{"returned":1,"total":2,"truncated":true},"kind":"x"})");
}

// Node numbers and counts are plain JSON numbers, unlike revisions: 4294967295, the largest 32-bit
// value, must appear unquoted and not as a negative number.
TEST(WireRecordValues, HandlesAndBounds) {
  const NodeHandle first{"g", 0};
  const NodeHandle last{"g", 4294967295U};
  const BoundInfo empty{0, 0, false};
  // More returned than the total: the combination is inconsistent on purpose of the case's "cut"
  // flag alone, and the three fields are still expected exactly as given.
  const BoundInfo cut{4294967295U, 7, true};
  check_cases({
      {"node 0", [&](json::JsonWriter& w) { return wire_write_node_handle(w, first); },
       serialize_node_handle_to_value(first), R"({"generation":"g","node_id":0})",
       R"({"generation":"g","node_id":0})"},
      {"largest node", [&](json::JsonWriter& w) { return wire_write_node_handle(w, last); },
       serialize_node_handle_to_value(last), R"({"generation":"g","node_id":4294967295})",
       R"({"generation":"g","node_id":4294967295})"},
      {"empty bound", [&](json::JsonWriter& w) { return wire_write_bound_info(w, empty); },
       serialize_bound_info_to_value(empty), R"({"returned":0,"total":0,"truncated":false})",
       R"({"returned":0,"total":0,"truncated":false})"},
      {"cut bound under the caller's key", in_object([&](json::JsonWriter& w) {
         // The bound goes under a name chosen by the caller, so the tree side inserts it by hand
         // under the same name.
         return wire_write_field_bound_info(w, "node_bound", cut);
       }),
       tree_object(
           [&](json::Object& o) { o.insert("node_bound", serialize_bound_info_to_value(cut)); }),
       R"({"a":1,"node_bound":{"returned":4294967295,"total":7,"truncated":true}})",
       R"({"a":1,"node_bound":{"returned":4294967295,"total":7,"truncated":true}})"},
  });
}

// Runs values through both sinks, with the two expected texts kept in a table of plain rows.
TEST(WireRecordValues, TypedValues) {
  // Derives the writer and the tree from one value, so a row cannot compare two different ones.
  // The writer keeps a copy, because the case is run after this parameter is gone. The name and
  // the texts stay empty until the loop below fills them.
  auto typed = [](TypedValue value) {
    return Case{"", [value](json::JsonWriter& w) { return wire_write_typed_value(w, value); },
                typed_value_to_json_value(value), "", ""};
  };
  // Holds only what differs between the cases; the writer and the tree follow from the value.
  struct Row {
    std::string name;
    TypedValue value;
    std::string field_order_text;
    std::string tree_text;
  };
  // Null has no "value" member at all, while an infinite float has one that is null. The smallest
  // int64 is a string, as it does not fit a double's exact range in general, and 3.0 keeps its
  // fraction so that it still reads as a float. A map is an array of pairs, which is why the key
  // "a" can occur twice. Only the duration differs between the forms: months come first when
  // streamed, days first when sorted.
  const Row rows[] = {
      {"null has no value", TypedValue::null(), R"({"type":"null"})", R"({"type":"null"})"},
      {"smallest int64, a string", TypedValue::int64("-9223372036854775808"),
       R"({"type":"int64","value":"-9223372036854775808"})",
       R"({"type":"int64","value":"-9223372036854775808"})"},
      {"infinite float", TypedValue::float64(kInf), R"({"type":"float64","value":null})",
       R"({"type":"float64","value":null})"},
      {"whole float stays a float", TypedValue::float64(3.0), R"({"type":"float64","value":3.0})",
       R"({"type":"float64","value":3.0})"},
      {"NaN latitude", TypedValue::point(kNaN, 10.7),
       R"({"type":"point","value":{"lat":null,"lon":10.7}})",
       R"({"type":"point","value":{"lat":null,"lon":10.7}})"},
      {"map with a repeated key",
       TypedValue::map({{"a", TypedValue::int64("1")}, {"a", TypedValue::boolean(true)}}),
       R"({"type":"map","value":[["a",{"type":"int64","value":"1"}],["a",{"type":"boolean","value":true}]]})",
       R"({"type":"map","value":[["a",{"type":"int64","value":"1"}],["a",{"type":"boolean","value":true}]]})"},
      {"empty list", TypedValue::list({}), R"({"type":"list","value":[]})",
       R"({"type":"list","value":[]})"},
      {"empty map", TypedValue::map({}), R"({"type":"map","value":[]})",
       R"({"type":"map","value":[]})"},
      {"list in a map in a list",
       TypedValue::list(
           {TypedValue::map({{"k", TypedValue::list({TypedValue::date("2024-01-02")})}})}),
       R"({"type":"list","value":[{"type":"map","value":[["k",{"type":"list","value":[{"type":"date","value":"2024-01-02"}]}]]}]})",
       R"({"type":"list","value":[{"type":"map","value":[["k",{"type":"list","value":[{"type":"date","value":"2024-01-02"}]}]]}]})"},
      {"negative duration", TypedValue::duration(-1, 0, "-30"),
       R"({"type":"duration","value":{"months":-1,"days":0,"seconds":"-30"}})",
       R"({"type":"duration","value":{"days":0,"months":-1,"seconds":"-30"}})"},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) {
    // The tree is built here, once for each row, and the texts are then added to the same case.
    Case c = typed(row.value);
    c.name = row.name;
    c.field_order_text = row.field_order_text;
    c.tree_text = row.tree_text;
    cases.push_back(std::move(c));
  }
  check_cases(cases);
}

// A cell writes its state first when streamed, but "state" sorts last in the tree, after preview
// and reason. The cells therefore need different expected texts, unlike most of the members that
// follow.
TEST(WireRecordValues, CellsAndTypedValueMembers) {
  const RecordCell truncated = RecordCell::truncated("abc", "string exceeds 4096 bytes");
  const RecordCell unavailable = RecordCell::unavailable("calculation is not available");
  const std::vector<TypedValue> values{TypedValue::boolean(false), TypedValue::null()};
  check_cases({
      {"truncated cell", [&](json::JsonWriter& w) { return wire_write_record_cell(w, truncated); },
       record_cell_to_json_value(truncated),
       R"({"state":"truncated","preview":"abc","reason":"string exceeds 4096 bytes"})",
       R"({"preview":"abc","reason":"string exceeds 4096 bytes","state":"truncated"})"},
      {"unavailable cell",
       [&](json::JsonWriter& w) { return wire_write_record_cell(w, unavailable); },
       record_cell_to_json_value(unavailable),
       R"({"state":"unavailable","reason":"calculation is not available"})",
       R"({"reason":"calculation is not available","state":"unavailable"})"},
      {"no cells",
       [](json::JsonWriter& w) {
         // An empty span still gives a complete array, which stands here as a whole document
         // without an object around it.
         return wire_write_record_cells(w, std::span<const RecordCell>{});
       },
       json::Value(json::Array{}), "[]", "[]"},
      {"cell member", in_object([&](json::JsonWriter& w) {
         // A missing cell consists of its state alone. The streaming writer supplies the key
         // "cell" itself, whereas the tree helper has to be told it.
         return wire_write_field_cell(w, RecordCell::missing());
       }),
       tree_object([&](json::Object& o) {
         serialize_record_cell_field_to_value(o, "cell", RecordCell::missing());
       }),
       R"({"a":1,"cell":{"state":"missing"}})", R"({"a":1,"cell":{"state":"missing"}})"},
      {"absent typed value member is null", in_object([&](json::JsonWriter& w) {
         // No typed value at all gives a bare null. That is different from TypedValue::null(),
         // which is present and is written as {"type":"null"}.
         return wire_write_field_typed_value(w, "min", std::nullopt);
       }),
       tree_object([&](json::Object& o) {
         serialize_optional_typed_value_field_to_value(o, "min", std::nullopt);
       }),
       R"({"a":1,"min":null})", R"({"a":1,"min":null})"},
      {"typed value list member", in_object([&](json::JsonWriter& w) {
         // The list holds a false and a null value, and neither may be dropped as if it were
         // empty.
         return wire_write_field_typed_values(w, "values", values);
       }),
       tree_object(
           [&](json::Object& o) { serialize_typed_values_field_to_value(o, "values", values); }),
       R"({"a":1,"values":[{"type":"boolean","value":false},{"type":"null"}]})",
       R"({"a":1,"values":[{"type":"boolean","value":false},{"type":"null"}]})"},
  });
}

// A property reference has the same text in both forms, since "kind" sorts before "name". A
// derived one does not: "calculation_id" and "column" sort ahead of "kind".
TEST(WireRecordValues, FieldReferences) {
  const FieldRef id = FieldRef::property("id");
  const FieldRef derived = FieldRef::derived("c1", "out");
  const FieldRef escaped = FieldRef::property("a\"b\\");
  // An empty name is still written, as "", so the member is never left out on account of its
  // content.
  const FieldRef empty = FieldRef::property("");
  check_cases({
      {"property", [&](json::JsonWriter& w) { return wire_write_field_ref(w, id); },
       serialize_field_ref_to_value(id), R"({"kind":"property","name":"id"})",
       R"({"kind":"property","name":"id"})"},
      {"derived, tag last in the tree",
       [&](json::JsonWriter& w) { return wire_write_field_ref(w, derived); },
       serialize_field_ref_to_value(derived),
       R"({"kind":"derived","calculation_id":"c1","column":"out"})",
       R"({"calculation_id":"c1","column":"out","kind":"derived"})"},
      {"escaped name", [&](json::JsonWriter& w) { return wire_write_field_ref(w, escaped); },
       serialize_field_ref_to_value(escaped), R"({"kind":"property","name":"a\"b\\"})",
       R"({"kind":"property","name":"a\"b\\"})"},
      {"empty name", [&](json::JsonWriter& w) { return wire_write_field_ref(w, empty); },
       serialize_field_ref_to_value(empty), R"({"kind":"property","name":""})",
       R"({"kind":"property","name":""})"},
      {"field member", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         // The key and the value are written by separate calls. The key call has to come first and
         // be followed by exactly one value, or the object is not valid JSON.
         TARNEL_TRY_VOID(w.key("field"));
         return wire_write_field_ref(w, id);
       }),
       tree_object([&](json::Object& o) { serialize_field_ref_field_to_value(o, id); }),
       R"({"a":1,"field":{"kind":"property","name":"id"}})",
       R"({"a":1,"field":{"kind":"property","name":"id"}})"},
      {"unset channel", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         // One channel is unset and the next one is set, which checks that the null is followed by
         // a comma and does not affect its neighbour.
         TARNEL_TRY_VOID(wire_write_field_optional_field_ref(w, "color_field", std::nullopt));
         return wire_write_field_optional_field_ref(w, "size_field", derived);
       }),
       tree_object([&](json::Object& o) {
         serialize_optional_field_ref_field_to_value(o, "color_field", std::nullopt);
         serialize_optional_field_ref_field_to_value(o, "size_field", derived);
       }),
       R"({"a":1,"color_field":null,"size_field":{"kind":"derived","calculation_id":"c1","column":"out"}})",
       R"({"a":1,"color_field":null,"size_field":{"calculation_id":"c1","column":"out","kind":"derived"}})"},
  });
}

// Covers references to nodes and types, lists of them, and the focus request of a bookmark, which
// is either a fit or a list of references.
TEST(WireRecordValues, ViewReferencesAndFocus) {
  const ViewReference node = ViewReference::node({"g1", 7});
  const ViewReference type = ViewReference::type("Person");
  // The order is neither alphabetical nor grouped by kind, so a sink that sorted or grouped the
  // list would fail.
  const std::vector<ViewReference> mixed{type, node, ViewReference::type("A")};
  const BookmarkFocusRequest fit = BookmarkFocusRequest::fit();
  // A focus on no references is not the same as a fit: it keeps its own kind and an empty array.
  const BookmarkFocusRequest none = BookmarkFocusRequest::references({});
  const BookmarkFocusRequest some = BookmarkFocusRequest::references({type});
  // For a node, "handle" sorts before "kind", so the two texts differ. For a type, "kind" precedes
  // "name" either way and they agree. Both the plain and the optional tree functions are used,
  // which shows that a present optional adds nothing to the value.
  check_cases({
      {"node", [&](json::JsonWriter& w) { return wire_write_view_reference(w, node); },
       serialize_view_reference_to_value(node),
       R"({"kind":"node","handle":{"generation":"g1","node_id":7}})",
       R"({"handle":{"generation":"g1","node_id":7},"kind":"node"})"},
      {"type", [&](json::JsonWriter& w) { return wire_write_view_reference(w, type); },
       serialize_optional_view_reference_to_value(type), R"({"kind":"type","name":"Person"})",
       R"({"kind":"type","name":"Person"})"},
      {"fit", [&](json::JsonWriter& w) { return wire_write_bookmark_focus(w, fit); },
       serialize_optional_bookmark_focus_to_value(fit), R"({"kind":"fit"})", R"({"kind":"fit"})"},
      {"references, none", [&](json::JsonWriter& w) { return wire_write_bookmark_focus(w, none); },
       serialize_optional_bookmark_focus_to_value(none), R"({"kind":"references","references":[]})",
       R"({"kind":"references","references":[]})"},
      {"references", [&](json::JsonWriter& w) { return wire_write_bookmark_focus(w, some); },
       serialize_optional_bookmark_focus_to_value(some),
       R"({"kind":"references","references":[{"kind":"type","name":"Person"}]})",
       R"({"kind":"references","references":[{"kind":"type","name":"Person"}]})"},
      {"empty list", in_object([&](json::JsonWriter& w) {
         // An empty selection is written as [], not as null and not by leaving the member out.
         return wire_write_field_view_references(w, "selected", std::span<const ViewReference>{});
       }),
       tree_object([&](json::Object& o) {
         serialize_view_references_field_to_value(o, "selected", std::span<const ViewReference>{});
       }),
       R"({"a":1,"selected":[]})", R"({"a":1,"selected":[]})"},
      {"mixed list keeps its order", in_object([&](json::JsonWriter& w) {
         // Sorting applies to the keys inside each object only. The array has the same element
         // order in both forms, although the node element reads differently.
         return wire_write_field_view_references(w, "highlighted", mixed);
       }),
       tree_object([&](json::Object& o) {
         serialize_view_references_field_to_value(o, "highlighted", mixed);
       }),
       R"({"a":1,"highlighted":[{"kind":"type","name":"Person"},{"kind":"node","handle":{"generation":"g1","node_id":7}},{"kind":"type","name":"A"}]})",
       R"({"a":1,"highlighted":[{"kind":"type","name":"Person"},{"handle":{"generation":"g1","node_id":7},"kind":"node"},{"kind":"type","name":"A"}]})"},
      {"absent target", in_object([&](json::JsonWriter& w) {
         // There is a writer for the whole optional member, while the tree side inserts the
         // converted value itself; both must end in an explicit null.
         return wire_write_field_optional_view_reference(w, "target", std::nullopt);
       }),
       tree_object([&](json::Object& o) {
         o.insert("target", serialize_optional_view_reference_to_value(std::nullopt));
       }),
       R"({"a":1,"target":null})", R"({"a":1,"target":null})"},
  });
  // An absent focus has no kind at all and is a plain null.
  EXPECT_EQ(json::to_json_text(serialize_optional_bookmark_focus_to_value(std::nullopt)), "null");
}

// Its keys are already in alphabetical order, so one text serves both the streamed and the sorted
// expectations.
constexpr const char* kEmptyBound = R"({"returned":0,"total":0,"truncated":false})";

// Replaces every @ in an expected text with the empty bound. The search starts again from the
// front each time and ends because the replacement holds no @ itself. Text passed in must not use
// @ for anything else.
std::string with_bounds(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
    text.replace(at, 1, kEmptyBound);
  }
  return text;
}

// Compares slices with and without content, and the summary of the last slice. Slices have many
// members, so the sorted text is arranged quite differently from the streamed one.
TEST(WireRecordValues, Slices) {
  // A default slice is a complete record: its kind is sync, its counts are zero and its lists are
  // empty arrays.
  const GraphSliceMeta empty;
  GraphSliceMeta one;
  one.kind = MutationKind::Expand;
  // Slots 0 and 1 come before this slice, which adds one node at slot 2.
  one.first_slot = 2;
  // The title is empty and the key is absent, and the two must stay apart: "" for the title and
  // null for the key. The handle's node number 7 also appears a second time as the node's own
  // node_id.
  one.nodes.push_back(SliceNode{NodeHandle{"g", 7}, RecordCell::value(TypedValue::int64("5")), 2, 7,
                                "P", "", std::nullopt});
  // Slot 1 is the dead one, which agrees with the tombstone count of 1 set below.
  one.tombstones = {1};
  // The edge has no index, hence a null edge_id. It joins slot 0, which is outside this slice's
  // nodes, to the new slot 2, so its ends are slots and not positions in the node list.
  one.edges.push_back(ViewEdge{std::nullopt, 0, 2, "KNOWS", false});
  // Slots 0 to 2 make three in total, counting the tombstone.
  one.slot_count = 3;
  one.tombstone_count = 1;
  // With nothing cut the banner is absent, and it must still be written as null.
  const LastSlice last{MutationKind::Query, BoundInfo{}, BoundInfo{}, std::nullopt};
  check_cases({
      {"empty slice", in_object([&](json::JsonWriter& w) -> json::WriteStatus {
         // The slice goes under "meta" here, so the key is written separately. The next case uses
         // the member writer, which supplies "slice" itself.
         TARNEL_TRY_VOID(w.key("meta"));
         return wire_write_slice(w, empty);
       }),
       tree_object([&](json::Object& o) { serialize_slice_field_to_value(o, "meta", empty); }),
       with_bounds(
           R"({"a":1,"meta":{"protocol_version":10,"kind":"sync","first_slot":0,"nodes":[],)"
           R"("tombstones":[],"edges":[],"slot_count":0,"tombstone_count":0,"bound":@,)"
           R"("link_bound":@}})"),
       with_bounds(R"({"a":1,"meta":{"bound":@,"edges":[],"first_slot":0,"kind":"sync",)"
                   R"("link_bound":@,"nodes":[],"protocol_version":10,"slot_count":0,)"
                   R"("tombstone_count":0,"tombstones":[]}})")},
      {"untitled node without a key, link without an index",
       in_object([&](json::JsonWriter& w) { return wire_write_field_slice(w, one); }),
       tree_object([&](json::Object& o) { serialize_slice_field_to_value(o, "slice", one); }),
       with_bounds(
           R"({"a":1,"slice":{"protocol_version":10,"kind":"expand","first_slot":2,"nodes":[)"
           R"({"handle":{"generation":"g","node_id":7},"typed_key":{"state":"value","value":)"
           R"({"type":"int64","value":"5"}},"slot":2,"node_id":7,"node_type":"P","title":"",)"
           R"("key":null}],"tombstones":[1],"edges":[{"edge_id":null,"source_slot":0,)"
           R"("target_slot":2,"name":"KNOWS","meta":false}],"slot_count":3,"tombstone_count":1,)"
           R"("bound":@,"link_bound":@}})"),
       with_bounds(
           R"({"a":1,"slice":{"bound":@,"edges":[{"edge_id":null,"meta":false,"name":"KNOWS",)"
           R"("source_slot":0,"target_slot":2}],"first_slot":2,"kind":"expand","link_bound":@,)"
           R"("nodes":[{"handle":{"generation":"g","node_id":7},"key":null,"node_id":7,)"
           R"("node_type":"P","slot":2,"title":"","typed_key":{"state":"value","value":)"
           R"({"type":"int64","value":"5"}}}],"protocol_version":10,"slot_count":3,)"
           R"("tombstone_count":1,"tombstones":[1]}})")},
      {"no last slice",
       in_object([&](json::JsonWriter& w) { return wire_write_field_last_slice(w, std::nullopt); }),
       tree_object([&](json::Object& o) { serialize_last_slice_field_to_value(o, std::nullopt); }),
       R"({"a":1,"last_slice":null})", R"({"a":1,"last_slice":null})"},
      {"last slice not cut",
       in_object([&](json::JsonWriter& w) { return wire_write_field_last_slice(w, last); }),
       tree_object([&](json::Object& o) { serialize_last_slice_field_to_value(o, last); }),
       with_bounds(
           R"({"a":1,"last_slice":{"kind":"query","bound":@,"link_bound":@,"banner":null}})"),
       with_bounds(
           R"({"a":1,"last_slice":{"banner":null,"bound":@,"kind":"query","link_bound":@}})")},
  });
}

// Walks through five kinds and requires the streaming writer and the tree to spell each the same
// way.
TEST(WireRecordValues, SliceKindsReadTheSameInEverySink) {
  const std::pair<MutationKind, std::string> kinds[] = {{MutationKind::Expand, "expand"},
                                                        {MutationKind::Collapse, "collapse"},
                                                        {MutationKind::Query, "query"},
                                                        {MutationKind::Search, "search"},
                                                        {MutationKind::Sync, "sync"}};
  for (const auto& [kind, text] : kinds) {
    SCOPED_TRACE(text);
    const std::string body = json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
      TARNEL_TRY_VOID(w.begin_object());
      TARNEL_TRY_VOID(wire_write_field_mutation_kind(w, "kind", kind));
      return w.end_object();
    });
    json::Object object;
    serialize_slice_kind_field_to_value(object, kind);
    // The expected text is put together from the table, so a spelling shared by both sinks but
    // different from the table still fails.
    EXPECT_EQ(body, R"({"kind":")" + text + R"("})");
    // With a single member there is no order to differ in, so the tree's text can be compared with
    // the streamed body directly.
    EXPECT_EQ(json::to_json_text(json::Value(std::move(object))), body);
  }
}

// Compares an empty listing and one with two entries, the first almost bare and the second with
// each action field filled.
TEST(WireRecordValues, History) {
  // An empty listing still has all its members: no entries, a null oldest_available and an evicted
  // count of "0", which is text.
  const HistoryListing empty;
  HistoryListing listing;
  HistoryAction reset;
  // Only the kind is set. The optional members of this action must all appear as null, and
  // query_truncated as false.
  reset.kind = "reset";
  listing.entries.push_back(
      HistoryEntry{"3", RevisionStamp{"g", "3"}, RevisionStamp{"g", "4"}, std::move(reset)});
  // The fields are given by position, and several neighbours are strings. Swapping two of them
  // would still compile, so the values differ wherever a mix-up could hide, apart from the type
  // name P. The last bound is present with zero counts and must be written as an object, unlike
  // the null of the reset action.
  HistoryAction expand{"expand",  "x",  ViewReference::type("P"), "P",        "KNOWS", "out",
                       "MATCH n", true, BoundInfo{1, 2, true},    BoundInfo{}};
  listing.entries.push_back(
      HistoryEntry{"4", RevisionStamp{"g", "4"}, RevisionStamp{"g", "5"}, std::move(expand)});
  // Matches the id of the first entry, the oldest one in this listing.
  listing.oldest_available = "3";
  // The largest 64-bit count, kept as text for the same reason as revisions: it must come through
  // both sinks digit for digit.
  listing.evicted_count = "18446744073709551615";
  // In the tree text the keys are sorted at every level, so an entry starts with its action and
  // ends with its id. The entries themselves stay in order, 3 before 4.
  check_cases({
      {"empty history",
       in_object([&](json::JsonWriter& w) { return wire_write_field_history(w, empty); }),
       tree_object([&](json::Object& o) { serialize_history_field_to_value(o, empty); }),
       R"({"a":1,"history":{"entries":[],"oldest_available":null,"evicted_count":"0"}})",
       R"({"a":1,"history":{"entries":[],"evicted_count":"0","oldest_available":null}})"},
      {"two entries",
       in_object([&](json::JsonWriter& w) { return wire_write_field_history(w, listing); }),
       tree_object([&](json::Object& o) { serialize_history_field_to_value(o, listing); }),
       R"({"a":1,"history":{"entries":[{"id":"3","before":{"generation":"g","revision":"3"},)"
       R"("after":{"generation":"g","revision":"4"},"action":{"kind":"reset","label":null,)"
       R"("target":null,"node_type":null,"relationship":null,"direction":null,"query":null,)"
       R"("query_truncated":false,"nodes":null,"relations":null}},{"id":"4","before":)"
       R"({"generation":"g","revision":"4"},"after":{"generation":"g","revision":"5"},)"
       R"("action":{"kind":"expand","label":"x","target":{"kind":"type","name":"P"},)"
       R"("node_type":"P","relationship":"KNOWS","direction":"out","query":"MATCH n",)"
       R"("query_truncated":true,"nodes":{"returned":1,"total":2,"truncated":true},)"
       R"("relations":{"returned":0,"total":0,"truncated":false}}}],"oldest_available":"3",)"
       R"("evicted_count":"18446744073709551615"}})",
       R"({"a":1,"history":{"entries":[{"action":{"direction":null,"kind":"reset","label":null,)"
       R"("node_type":null,"nodes":null,"query":null,"query_truncated":false,"relations":null,)"
       R"("relationship":null,"target":null},"after":{"generation":"g","revision":"4"},)"
       R"("before":{"generation":"g","revision":"3"},"id":"3"},{"action":{"direction":"out",)"
       R"("kind":"expand","label":"x","node_type":"P","nodes":{"returned":1,"total":2,)"
       R"("truncated":true},"query":"MATCH n","query_truncated":true,"relations":)"
       R"({"returned":0,"total":0,"truncated":false},"relationship":"KNOWS","target":)"
       R"({"kind":"type","name":"P"}},"after":{"generation":"g","revision":"5"},"before":)"
       R"({"generation":"g","revision":"4"},"id":"4"}],"evicted_count":"18446744073709551615",)"
       R"("oldest_available":"3"}})"},
  });
}

}  // namespace
}  // namespace wire_record_values_tests
}  // namespace tarnel::visual
