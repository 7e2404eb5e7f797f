// The matching of change events against parsed selectors, the lazy selection of db.cdc.query, and
// the rows made of selected changes, on events built here (the read path cannot switch capture on).

#include "engine/graph/cypher/procedures/cdc_selectors.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/cdc/cdc_log.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/procedures/cdc_reads.h"

namespace tarnel::engine::cypher {
namespace cdc_selectors_tests {
namespace {

// The title is fixed to "t", which is why the state map rendered in RowsOfSelectedChanges ends
// with that text. Labels and properties are moved in, and a caller that leaves out the properties
// gets an image without any.
CdcNodeImage image(std::vector<std::string> labels, CdcProperties properties = {}) {
  return CdcNodeImage{Value::string("t"), std::move(labels), std::move(properties)};
}

// Type "Person" and the integer id 1 are fixed, so the nodeType and nodeId cases below are written
// against these two values. The images are stored as given and not checked against the operation,
// which lets a test build a delete that still holds an after-image, or an update with no image at
// all.
ChangeEvent node_change(CdcOperation operation, std::optional<CdcNodeImage> before,
                        std::optional<CdcNodeImage> after) {
  ChangeEvent change;
  change.operation = operation;
  change.element = CdcElement::Node;
  change.node_type = "Person";
  change.node_id = Value::int64(1);
  change.node_before = std::move(before);
  change.node_after = std::move(after);
  return change;
}

// A create from Person 1 to Company 3 that sets only the after properties. The before side stays
// unset, so "since" counts as changed from absent to 2020, while a property such as "until" is
// absent on both sides.
ChangeEvent relationship_change() {
  ChangeEvent change;
  change.operation = CdcOperation::Create;
  change.element = CdcElement::Relationship;
  change.relationship_type = "WORKS_AT";
  change.src_type = "Person";
  change.src_id = Value::int64(1);
  change.tgt_type = "Company";
  change.tgt_id = Value::int64(3);
  change.relationship_after = CdcProperties{{"since", Value::int64(2020)}};
  return change;
}

// The selector written as a map literal's entries.
CdcSelector selector(std::vector<PropEntry> entries) {
  // Going through the real parser means the match tests use selectors in the form the procedure
  // would get them. A map that does not parse is reported here as a failure without ending the
  // test, and an empty selector is returned so that the caller can go on.
  auto parsed = parse_cdc_selector_map(Value::map(prop_map_from_pairs(std::move(entries))));
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error());
  return parsed ? *parsed : CdcSelector{};
}

// The list is taken by value so that each text can be moved into its Value.
Value texts(std::vector<std::string> items) {
  std::vector<Value> values;
  for (std::string& item : items) values.push_back(Value::string(std::move(item)));
  return Value::list(std::move(values));
}

CdcProperties x_is(Value value) { return {{"x", std::move(value)}}; }

TEST(CdcSelectors, MatchNodeChanges) {
  const CdcSelector labels_ab = selector({{"labels", texts({"A", "B"})}});
  const CdcSelector changes_x = selector({{"changesTo", texts({"x"})}});
  const CdcSelector node_id_1 = selector({{"nodeId", Value::int64(1)}});
  // The text "1" and the float 1.0 both parse as a nodeId, but neither may match the integer id 1.
  // Ids are compared by type as well as by value, without coercion.
  const CdcSelector node_id_text = selector({{"nodeId", Value::string("1")}});
  const CdcSelector node_id_float = selector({{"nodeId", Value::float64(1.0)}});
  const CdcSelector updates = selector({{"operation", Value::string("update")}});
  const CdcSelector relationships = selector({{"elementType", Value::string("relationship")}});
  const CdcSelector person_nodes =
      selector({{"elementType", Value::string("node")}, {"nodeType", Value::string("Person")}});
  const CdcSelector lower_person = selector({{"nodeType", Value::string("person")}});
  // srcId 1 equals the node's own id on purpose: the case must fail because the key belongs to
  // relationships, not because the numbers differ.
  const CdcSelector src_1 = selector({{"srcId", Value::int64(1)}});
  struct Case {
    const char* name;
    // This is a reference, so the selectors above have to be named locals that outlive the table.
    // A selector built inside a table row would be destroyed before the loop reads it.
    const CdcSelector& selector;
    ChangeEvent change;
    bool expected;
  };
  // For labels, one image decides: an update from {A, B} to {A} fails the selector {A, B} because
  // the after-image wins when there is one. For changesTo, the values on both sides are compared
  // and a missing image or property counts as absent. So 1 to 1.0 is a change because the types
  // differ, 1 to absent is a change, and absent to absent is not.
  const std::vector<Case> cases = {
      {"all listed labels carried", labels_ab,
       node_change(CdcOperation::Create, std::nullopt, image({"A", "B", "C"})), true},
      {"a listed label missing", labels_ab,
       node_change(CdcOperation::Create, std::nullopt, image({"A"})), false},
      {"labels from the after-image over the before-image", labels_ab,
       node_change(CdcOperation::Update, image({"A", "B"}), image({"A"})), false},
      {"labels from the before-image without an after-image", labels_ab,
       node_change(CdcOperation::Delete, image({"B", "A"}), std::nullopt), true},
      {"no image, no labels", labels_ab,
       node_change(CdcOperation::Delete, std::nullopt, std::nullopt), false},
      {"x unchanged", changes_x,
       node_change(CdcOperation::Update, image({}, x_is(Value::int64(1))),
                   image({}, x_is(Value::int64(1)))),
       false},
      {"x changed", changes_x,
       node_change(CdcOperation::Update, image({}, x_is(Value::int64(1))),
                   image({}, x_is(Value::int64(2)))),
       true},
      {"an integer and a float differ", changes_x,
       node_change(CdcOperation::Update, image({}, x_is(Value::int64(1))),
                   image({}, x_is(Value::float64(1.0)))),
       true},
      {"x removed", changes_x,
       node_change(CdcOperation::Update, image({}, x_is(Value::int64(1))), image({})), true},
      {"x absent from both images", changes_x,
       node_change(CdcOperation::Update, image({}), image({})), false},
      {"a create that sets x", changes_x,
       node_change(CdcOperation::Create, std::nullopt, image({}, x_is(Value::int64(1)))), true},
      {"a delete of a node that had x", changes_x,
       node_change(CdcOperation::Delete, image({}, x_is(Value::int64(1))), std::nullopt), true},
      {"no images, no change", changes_x,
       node_change(CdcOperation::Update, std::nullopt, std::nullopt), false},
      {"the same id", node_id_1, node_change(CdcOperation::Create, std::nullopt, image({})), true},
      {"an id text is not the integer", node_id_text,
       node_change(CdcOperation::Create, std::nullopt, image({})), false},
      {"an id float is not the integer", node_id_float,
       node_change(CdcOperation::Create, std::nullopt, image({})), false},
      {"another operation", updates, node_change(CdcOperation::Create, std::nullopt, image({})),
       false},
      {"another element type", relationships,
       node_change(CdcOperation::Create, std::nullopt, image({})), false},
      {"node element and type", person_nodes,
       node_change(CdcOperation::Create, std::nullopt, image({})), true},
      {"types compare exactly", lower_person,
       node_change(CdcOperation::Create, std::nullopt, image({})), false},
      {"a relationship-only key never matches a node", src_1,
       node_change(CdcOperation::Create, std::nullopt, image({})), false},
  };
  // The trace puts the case name into a failure message, and EXPECT lets the remaining cases run
  // after one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cdc_selector_matches(c.selector, c.change), c.expected);
  }
}

TEST(CdcSelectors, MatchRelationshipChanges) {
  struct Case {
    const char* name;
    // Held by value here, since each row builds its own selector in place.
    CdcSelector selector;
    bool expected;
  };
  // All keys of one selector must hold together. In the nodeType case the relationshipType key
  // fits the change, yet the result is false because nodeType cannot hold for a relationship.
  const std::vector<Case> cases = {
      {"type and ends",
       selector({{"relationshipType", Value::string("WORKS_AT")},
                 {"srcType", Value::string("Person")},
                 {"tgtType", Value::string("Company")},
                 {"srcId", Value::int64(1)},
                 {"tgtId", Value::int64(3)}}),
       true},
      {"another target id", selector({{"tgtId", Value::int64(4)}}), false},
      {"a node type never matches a relationship",
       selector({{"nodeType", Value::string("Person")},
                 {"relationshipType", Value::string("WORKS_AT")}}),
       false},
      {"labels never match a relationship", selector({{"labels", texts({"Person"})}}), false},
      {"a property the create set", selector({{"changesTo", texts({"since"})}}), true},
      {"a property it did not set", selector({{"changesTo", texts({"until"})}}), false},
      {"the element type", selector({{"elementType", Value::string("relationship")}}), true},
  };
  const ChangeEvent change = relationship_change();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cdc_selector_matches(c.selector, change), c.expected);
  }
}

// Sequence numbers run from 1 to 5. Number 3 is the only relationship and the others are creates
// of nodes labelled Person, so the expected lists below can be read straight off the sequence
// numbers.
std::deque<ChangeEvent> ring_of_five() {
  std::deque<ChangeEvent> ring;
  for (std::uint64_t seq = 1; seq <= 5; ++seq) {
    ChangeEvent change = seq == 3
                             ? relationship_change()
                             : node_change(CdcOperation::Create, std::nullopt, image({"Person"}));
    change.seq = seq;
    ring.push_back(std::move(change));
  }
  return ring;
}

// Drains the selection until nothing more is returned. The parameter is a copy, so the position
// and the remaining count move forward only in here and the caller's selection stays as it was.
std::vector<std::uint64_t> selected(ChangeSelection selection) {
  std::vector<std::uint64_t> seqs;
  while (auto change = next_selected_change(selection)) seqs.push_back(change->seq);
  return seqs;
}

TEST(CdcSelectors, SelectionTakesUpToTheLimit) {
  // The selections hold iterators into this ring, so it must stay alive and unchanged while they
  // are in use.
  const std::deque<ChangeEvent> ring = ring_of_five();
  const std::vector<CdcSelector> relationships = {
      selector({{"elementType", Value::string("relationship")}})};
  const std::vector<CdcSelector> either = {
      selector({{"elementType", Value::string("relationship")}}),
      selector({{"labels", texts({"Person"})}})};
  struct Case {
    const char* name;
    std::uint64_t take;
    // A span does not own its selectors, so the vectors above must outlive the table. An empty
    // span means no filter, not a filter that nothing passes.
    std::span<const CdcSelector> selectors;
    std::vector<std::uint64_t> expected;
  };
  // Several selectors are alternatives, unlike the keys within one. In the last case 1, 2 and 4
  // pass by their label and 3 by its element type, and the limit of 4 ends the run before 5 is
  // returned.
  const std::vector<Case> cases = {
      {"no selectors select every change", 10, {}, {1, 2, 3, 4, 5}},
      {"the limit", 2, {}, {1, 2}},
      {"a limit of zero", 0, {}, {}},
      {"a selector", 10, relationships, {3}},
      {"any selector", 4, either, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selected(ChangeSelection{ring.begin(), ring.end(), c.take, c.selectors}), c.expected);
  }
}

TEST(CdcSelectors, SelectionStopsAtTheChangeItReturns) {
  const std::deque<ChangeEvent> ring = ring_of_five();
  const std::vector<CdcSelector> relationships = {
      selector({{"elementType", Value::string("relationship")}})};
  // The selection is a named variable here because the test looks at how each call changes it.
  ChangeSelection selection{ring.begin(), ring.end(), 5, relationships};
  const auto first = next_selected_change(selection);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->seq, 3u);
  // Changes 1 and 2 were skipped and 3 was returned, so the position is at index 3, which is
  // change 4. The next call resumes there and cannot return 3 again.
  EXPECT_EQ(selection.next - ring.begin(), 3);
  // Only returned changes use up the limit. Three changes were looked at, but the count went from
  // 5 to 4.
  EXPECT_EQ(selection.take, 4u);
  // The second call looks at 4 and 5, finds no match and leaves the position at the end of the
  // ring.
  EXPECT_FALSE(next_selected_change(selection).has_value());
  EXPECT_TRUE(selection.next == ring.end());
}

TEST(CdcSelectors, RowsOfSelectedChanges) {
  // The images differ in x, 1 before and 2 after, so the rendered state shows which of them was
  // used.
  ChangeEvent deleted = node_change(CdcOperation::Delete, image({"Person"}, x_is(Value::int64(1))),
                                    image({"Person"}, x_is(Value::int64(2))));
  deleted.seq = 42;
  // An item without an alias keeps its column name. tgtId is asked for although the change is of a
  // node, to cover a column that does not apply to it.
  const std::vector<YieldItem> items = {{"id", std::nullopt},
                                        {"seq", std::nullopt},
                                        {"state", std::string("s")},
                                        {"tgtId", std::nullopt},
                                        {"nodeId", std::nullopt}};
  const std::vector<ResultRow> rows = cdc_change_rows({deleted}, items, 1);
  // This has to stop the test on failure, because rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  const ResultRow& row = rows[0];
  ASSERT_NE(row.projected_value("id"), nullptr);
  // Sequence number 42 is 2a in hexadecimal and fills the last group, padded with zeros to 16
  // digits.
  EXPECT_EQ(row.projected_value("id")->as_string(), "cdc:0000000000000001:000000000000002a");
  EXPECT_EQ(debug_string(*row.projected_value("seq")), "Int64(42)");
  // A column that does not apply is still present in the row and holds Null. A null pointer would
  // instead mean that the row has no column of that name, as checked for "state" below.
  EXPECT_EQ(debug_string(*row.projected_value("tgtId")), "Null");
  EXPECT_EQ(debug_string(*row.projected_value("nodeId")), "Int64(1)");
  // The alias replaces the column name; a delete's after-image is Null whatever was stored.
  EXPECT_EQ(row.projected_value("state"), nullptr);
  const Value* state = row.projected_value("s");
  ASSERT_NE(state, nullptr);
  ASSERT_NE(prop_map_lookup(state->as_map(), "after"), nullptr);
  EXPECT_TRUE(prop_map_lookup(state->as_map(), "after")->is_null());
  // The debug text pins the value types and the key order as well as the contents. x is 1, the
  // value from the before-image.
  EXPECT_EQ(debug_string(*prop_map_lookup(state->as_map(), "before")),
            "Map(PropMap([(\"labels\", List([String(\"Person\")])), (\"properties\", "
            "Map(PropMap([(\"x\", Int64(1))]))), (\"title\", String(\"t\"))]))");
}

}  // namespace
}  // namespace cdc_selectors_tests
}  // namespace tarnel::engine::cypher
