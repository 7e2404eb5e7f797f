/*
 * Pins the JSON text of the slice, focus, bound and compaction writers by comparing whole strings,
 * so member order, nulls and number forms are all fixed. The test first builds a few shared
 * records, then runs a table of writer callbacks through json::write_compact. Callbacks that emit
 * a key with its value are wrapped by as_member, and the others already produce a complete value.
 * Several rows capture the shared records by reference, so those must outlive the table.
 */
#include "visual-core/protocol/wire_slice_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace wire_slice_records_tests {
namespace {

namespace json = engine::json;

using Write = std::function<json::WriteStatus(json::JsonWriter&)>;

// Wraps a key-and-value writer in an object of its own, so that its output is a complete JSON
// document that can be compared as text.
Write as_member(Write member) {
  return [member](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(member(w));
    return w.end_object();
  };
}

// Base node for several rows. Its key is left unset and is expected as null, while the empty title
// is expected as "", so the two kinds of emptiness stay distinct on the wire.
SliceNode keyless_node() {
  SliceNode node;
  node.handle = {"g", 7};
  // A null cell writes only {"state":"null"}, with no value member.
  node.typed_key = RecordCell::null();
  node.slot = 3;
  node.node_id = 7;
  node.node_type = "Person";
  node.title = "";
  return node;
}

TEST(WireSliceRecords, WriteTheirExactForms) {
  // Starting from the keyless node limits the difference between the two node rows to three
  // members. The same 42 appears in both forms: typed_key writes it as the string "42", key as the
  // number 42.
  SliceNode keyed = keyless_node();
  keyed.typed_key = RecordCell::value(TypedValue::int64("42"));
  keyed.title = "Ada";
  keyed.key = json::Value::u64(42);

  // Holds tombstones and an edge but no nodes, so "nodes" must appear as []. The protocol version
  // is not set here, so the expected 10 comes from the record's default. The two bounds differ,
  // which would expose a swap between them.
  GraphSliceMeta empty_slice;
  empty_slice.kind = MutationKind::Collapse;
  empty_slice.first_slot = 2;
  empty_slice.tombstones = {4, 5};
  empty_slice.edges = {ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true}};
  empty_slice.slot_count = 6;
  empty_slice.tombstone_count = 2;
  empty_slice.bound = {0, 0, false};
  empty_slice.link_bound = {1, 3, true};

  // Only the kind and the nodes are set. The expected slot_count stays 0 although the node sits in
  // slot 3, so the writer copies the stored counts and does not derive them from the nodes.
  GraphSliceMeta full_slice;
  full_slice.kind = MutationKind::Expand;
  full_slice.nodes = {keyless_node()};

  struct Case {
    std::string name;
    Write write;
    std::string expected;
  };
  const Case cases[] = {
      {"a node without title or key",
       [](json::JsonWriter& w) { return wire_write_slice_node(w, keyless_node()); },
       R"({"handle":{"generation":"g","node_id":7},"typed_key":{"state":"null"},"slot":3,"node_id":7,"node_type":"Person","title":"","key":null})"},
      {"a node with title and key",
       [&](json::JsonWriter& w) { return wire_write_slice_node(w, keyed); },
       R"({"handle":{"generation":"g","node_id":7},"typed_key":{"state":"value","value":{"type":"int64","value":"42"}},"slot":3,"node_id":7,"node_type":"Person","title":"Ada","key":42})"},
      {"a meta edge",
       [](json::JsonWriter& w) {
         return wire_write_view_edge(w, ViewEdge{std::nullopt, 0, 1, "LIVES_IN", true});
       },
       R"({"edge_id":null,"source_slot":0,"target_slot":1,"name":"LIVES_IN","meta":true})"},
      {"an instance edge",
       [](json::JsonWriter& w) {
         return wire_write_view_edge(w, ViewEdge{12, 3, 4, "KNOWS", false});
       },
       R"({"edge_id":12,"source_slot":3,"target_slot":4,"name":"KNOWS","meta":false})"},
      {"edges as an array element",
       [](json::JsonWriter& w) -> json::WriteStatus {
         // The edge list is written as the second element of an outer array. The expected [[],[]]
         // shows that the writer takes part in comma placement even when it has no edges to write.
         TARNEL_TRY_VOID(w.begin_array());
         TARNEL_TRY_VOID(w.begin_array());
         TARNEL_TRY_VOID(w.end_array());
         TARNEL_TRY_VOID(wire_write_view_edges(w, std::vector<ViewEdge>{}));
         return w.end_array();
       },
       R"([[],[]])"},
      {"a slice without nodes",
       as_member([&](json::JsonWriter& w) { return wire_write_field_slice(w, empty_slice); }),
       R"({"slice":{"protocol_version":10,"kind":"collapse","first_slot":2,"nodes":[],"tombstones":[4,5],"edges":[{"edge_id":null,"source_slot":0,"target_slot":1,"name":"LIVES_IN","meta":true}],"slot_count":6,"tombstone_count":2,"bound":{"returned":0,"total":0,"truncated":false},"link_bound":{"returned":1,"total":3,"truncated":true}}})"},
      {"a slice with a node",
       as_member([&](json::JsonWriter& w) { return wire_write_field_slice(w, full_slice); }),
       R"({"slice":{"protocol_version":10,"kind":"expand","first_slot":0,"nodes":[{"handle":{"generation":"g","node_id":7},"typed_key":{"state":"null"},"slot":3,"node_id":7,"node_type":"Person","title":"","key":null}],"tombstones":[],"edges":[],"slot_count":0,"tombstone_count":0,"bound":{"returned":0,"total":0,"truncated":false},"link_bound":{"returned":0,"total":0,"truncated":false}}})"},
      {"no last slice",
       as_member([](json::JsonWriter& w) { return wire_write_field_last_slice(w, std::nullopt); }),
       R"({"last_slice":null})"},
      {"a last slice with a banner", as_member([](json::JsonWriter& w) {
         return wire_write_field_last_slice(
             w,
             LastSlice{MutationKind::Query, {5, 9, true}, {0, 0, false}, "showing 5 of 9 nodes"});
       }),
       R"({"last_slice":{"kind":"query","bound":{"returned":5,"total":9,"truncated":true},"link_bound":{"returned":0,"total":0,"truncated":false},"banner":"showing 5 of 9 nodes"}})"},
      {"a last slice without banner",
       [](json::JsonWriter& w) {
         return wire_write_last_slice(w, LastSlice{MutationKind::Sync, {}, {}, std::nullopt});
       },
       R"({"kind":"sync","bound":{"returned":0,"total":0,"truncated":false},"link_bound":{"returned":0,"total":0,"truncated":false},"banner":null})"},
      {"focus and its absence", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         // Both calls write into one object, so "focus" appears twice. That works because the
         // check is on text, not on a parsed object. The slots 3 and 1 keep their given order and
         // are not sorted.
         TARNEL_TRY_VOID(wire_write_field_focus(w, Focus{10, {3, 1}}));
         return wire_write_field_focus(w, std::nullopt);
       }),
       R"({"focus":{"protocol_version":10,"slots":[3,1]},"focus":null})"},
      {"mutation kinds", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         // The caller passes the key, so one writer serves both "mutation_kind" and "kind".
         TARNEL_TRY_VOID(wire_write_field_mutation_kind(w, "mutation_kind", std::nullopt));
         return wire_write_field_mutation_kind(w, "kind", MutationKind::Search);
       }),
       R"({"mutation_kind":null,"kind":"search"})"},
      {"bounds", as_member([](json::JsonWriter& w) -> json::WriteStatus {
         // A required bound and an optional one have separate writers, and the optional one writes
         // null when it is absent.
         TARNEL_TRY_VOID(wire_write_field_bound_info(w, "nodes", BoundInfo{1, 2, true}));
         return wire_write_field_optional_bound_info(w, "relations", std::nullopt);
       }),
       R"({"nodes":{"returned":1,"total":2,"truncated":true},"relations":null})"},
      {"a compaction",
       [](json::JsonWriter& w) {
         // The position in the list is the old slot and the value is the new one: slot 0 stays 0,
         // slot 1 is gone and becomes null, slot 2 moves to 1. That leaves two slots and one
         // reclaimed, matching the last two arguments.
         return wire_write_compaction(w, Compaction{10, {0, std::nullopt, 1}, 2, 1});
       },
       R"({"protocol_version":10,"old_to_new":[0,null,1],"slot_count":2,"reclaimed":1})"},
      {"a map entry",
       [](json::JsonWriter& w) {
         // This writer emits the whole object with its braces, so unlike the other field writers
         // here it is not wrapped in as_member.
         return wire_write_field_map_entry(w, FieldMapEntry{"k", RecordCell::missing()});
       },
       R"({"key":"k","cell":{"state":"missing"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::write_compact(c.write), c.expected);
  }
}

}  // namespace
}  // namespace wire_slice_records_tests
}  // namespace tarnel::visual
