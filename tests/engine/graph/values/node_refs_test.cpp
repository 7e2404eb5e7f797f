/*
 * Checks how references to nodes inside values are replaced by the titles of those nodes. A small
 * graph supplies titles that point at other titles, in chains, cycles and nested containers, and
 * the resolver returns either a new value or an empty optional when there was nothing to replace.
 * Each resolution works through a context that holds the graph, a stack of nodes in progress and a
 * set of the same nodes, which is how a cycle is recognised. That state must be empty again once
 * an outermost call returns, because one context may serve several calls. The last tests use very
 * long chains and very deep nesting to show that neither depends on the depth of the call stack.
 */
#include "engine/graph/values/node_refs.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/values/values_test_text.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace node_refs_tests {
namespace {

using namespace node_test;

std::string text(const Value& v) {
  // A reference that was left in place prints as node#0, so it cannot be mistaken for a resolved
  // title in an expected text.
  return values_test::single_quoted(format_value(v, kTimestampFormatSeconds));
}

std::string resolved_text(NodeRefContext& context, const Value& v) {
  // "unchanged" stands for the empty optional and differs from "NULL", which is a replacement that
  // was made. The context belongs to the caller, so it can be inspected afterwards.
  const auto r = resolve_node_refs(context, v);
  return r ? text(*r) : "unchanged";
}

Value list(std::vector<Value> items) { return Value::list(std::move(items)); }

PropMap props(std::vector<PropEntry> entries) { return prop_map_from_pairs(std::move(entries)); }

// 0 "Alpha"; 1 ↔ 2 a reference cycle; 3 titled NodeRef 0; 4 titled [NodeRef 3, 'x', {k: NodeRef
// 0}]; 5 removed; 6 titled NodeRef 5; 7 columnar whose title lives in the store; 8 titled
// NodeRef 8.
struct RefGraph {
  DirGraph graph = new_graph();

  RefGraph() {
    // A record's position in this vector is the node index that the references use, so the order
    // must not change.
    std::vector<NodeRecord> records;
    records.push_back(own_record("T", {}, Value::int64(0), Value::string("Alpha")));
    records.push_back(own_record("T", {}, Value::int64(1), Value::node_ref(2)));
    records.push_back(own_record("T", {}, Value::int64(2), Value::node_ref(1)));
    records.push_back(own_record("T", {}, Value::int64(3), Value::node_ref(0)));
    std::vector<Value> title;
    title.push_back(Value::node_ref(3));
    title.push_back(Value::string("x"));
    title.push_back(Value::map(props({{"k", Value::node_ref(0)}})));
    records.push_back(own_record("T", {}, Value::int64(4), list(std::move(title))));
    // The title "gone" must not appear in any result, since the node is removed once the graph is
    // filled.
    records.push_back(own_record("T", {}, Value::int64(5), Value::string("gone")));
    records.push_back(own_record("T", {}, Value::int64(6), Value::node_ref(5)));
    records.push_back(columnar_record("C", 0));
    records.push_back(own_record("T", {}, Value::int64(8), Value::node_ref(8)));
    auto store = typed_store(1, {});
    // Node 7 is row 0 of this store and has no title in its record, so the resolver has to fall
    // back to the column.
    store->title_column = mixed_column({Value::string("From the column")});
    fill_memory_graph(graph, std::move(records), {{"C", store}}, {"T", "C"});
    // Taken by reference so that the removal acts on the graph's own backend. Removing after the
    // fill keeps indices 6 to 8 as they were assigned.
    auto& memory = std::get<MemoryGraphHandle>(graph.backend.handle);
    (void)memory->graph.remove_node(5);
  }
};

TEST(NodeRefs, ReferencesResolveToTitles) {
  RefGraph s;
  struct Case {
    const char* name;
    Value input;
    std::string expected;
  };
  std::vector<Case> cases;
  cases.push_back({"a plain title", Value::node_ref(0), "'Alpha'"});
  // Title 1 leads to 2 and title 2 back to 1, which is still in progress. That inner reference
  // becomes Null, and the Null is passed back up as the title of both.
  cases.push_back({"a cycle 1 to 2 to 1 is Null", Value::node_ref(1), "NULL"});
  cases.push_back({"the cycle seen from 2", Value::node_ref(2), "NULL"});
  cases.push_back({"a self-reference", Value::node_ref(8), "NULL"});
  cases.push_back({"a chain", Value::node_ref(3), "'Alpha'"});
  // Node 0 is reached twice, through 3 and through the map, and resolves both times. Only a node
  // still in progress counts as a cycle, not one that was finished earlier.
  cases.push_back(
      {"a title holding references", Value::node_ref(4), "['Alpha', 'x', {k: 'Alpha'}]"});
  cases.push_back({"a removed node", Value::node_ref(5), "NULL"});
  cases.push_back({"a chain into a removed node", Value::node_ref(6), "NULL"});
  cases.push_back({"a node past the slots", Value::node_ref(99), "NULL"});
  cases.push_back({"a title from the column store", Value::node_ref(7), "'From the column'"});
  cases.push_back({"a scalar", Value::int64(3), "unchanged"});
  // Containers without a reference give the empty optional, so a caller can go on using the value
  // it already has.
  cases.push_back(
      {"a list without references", list({Value::int64(1), Value::string("a")}), "unchanged"});
  cases.push_back({"an empty list", list({}), "unchanged"});
  cases.push_back({"a list with one reference",
                   list({Value::int64(1), Value::node_ref(0), list({Value::string("b")})}),
                   "[1, 'Alpha', ['b']]"});
  cases.push_back({"nested lists", list({list({list({Value::node_ref(3)})})}), "[[['Alpha']]]"});
  cases.push_back({"a map", Value::map(props({{"a", Value::int64(1)}, {"b", Value::node_ref(0)}})),
                   "{a: 1, b: 'Alpha'}"});
  cases.push_back(
      {"a map without references", Value::map(props({{"a", Value::int64(1)}})), "unchanged"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeRefContext context(s.graph);
    EXPECT_EQ(resolved_text(context, c.input), c.expected);
    // Holds after cycles and missing nodes too. A leftover entry would make a later resolution
    // with the same context take that node for a cycle and return Null.
    EXPECT_TRUE(context.stack.empty());
    EXPECT_TRUE(context.on_stack.empty());
  }
}

TEST(NodeRefs, ChangedListsCopyTheirOtherElements) {
  RefGraph s;
  NodeRefContext context(s.graph);
  const Value input = list({Value::string("keep"), Value::node_ref(0), Value::string("tail")});
  const auto out = resolve_node_refs(context, input);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->as_list().size(), 3u);
  EXPECT_EQ(out->as_list()[0].as_string(), "keep");
  // Different addresses show that the new list has its own copy of the string and does not point
  // into the input.
  EXPECT_NE(out->as_list()[0].as_string().data(), input.as_list()[0].as_string().data());
  EXPECT_EQ(text(input), "['keep', node#0, 'tail']");
}

TEST(NodeRefs, NodesRelationshipsAndPathsGetNewMaps) {
  RefGraph s;
  NodeValue with_ref{4, {"T", "L"}, props({{"a", Value::int64(1)}, {"r", Value::node_ref(3)}})};
  NodeValue plain{5, {"T"}, props({{"a", Value::int64(1)}})};
  RelValue rel{2, 0, 1, "R", props({{"r", Value::node_ref(0)}, {"w", Value::float64(0.5)}})};
  RelValue rel_plain{3, 1, 0, "R", props({{"w", Value::int64(2)}})};

  // One context serves all calls in this test, which works because each call leaves its stack
  // empty.
  NodeRefContext context(s.graph);
  const auto node = resolve_node_refs(context, Value::node(with_ref));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->as_node().id, 4u);
  EXPECT_EQ(node->as_node().labels, (std::vector<std::string>{"T", "L"}));
  EXPECT_EQ(text(Value::map(node->as_node().properties)), "{a: 1, r: 'Alpha'}");
  EXPECT_FALSE(resolve_node_refs(context, Value::node(plain)).has_value());

  const auto r = resolve_node_refs(context, Value::relationship(rel));
  ASSERT_TRUE(r.has_value());
  const RelValue& out = r->as_relationship();
  // Everything but the properties has to be carried over unchanged: id, both ends and the type.
  EXPECT_EQ(std::tuple(out.id, out.start_id, out.end_id, out.rel_type),
            std::tuple(2u, 0u, 1u, std::string("R")));
  EXPECT_EQ(text(Value::map(out.properties)), "{r: 'Alpha', w: 0.50}");
  EXPECT_FALSE(resolve_node_refs(context, Value::relationship(rel_plain)).has_value());

  // Only the second node holds a reference, so the path is rebuilt with one changed part and two
  // unchanged ones.
  PathValue path{{plain, with_ref}, {rel_plain}};
  const auto p = resolve_node_refs(context, Value::path(path));
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->as_path().nodes.size(), 2u);
  // Unchanged parts of a rebuilt path keep the same property map by handle, unlike the string
  // elements of a changed list, which are copied.
  EXPECT_TRUE(p->as_path().nodes[0].properties.same_handle(plain.properties));
  EXPECT_EQ(text(Value::map(p->as_path().nodes[1].properties)), "{a: 1, r: 'Alpha'}");
  EXPECT_EQ(p->as_path().nodes[1].labels, (std::vector<std::string>{"T", "L"}));
  EXPECT_TRUE(p->as_path().rels[0].properties.same_handle(rel_plain.properties));

  // Here the reference sits in the relationship alone, so an unchanged node list must not end the
  // work early.
  PathValue path_rel{{plain}, {rel}};
  const auto pr = resolve_node_refs(context, Value::path(path_rel));
  ASSERT_TRUE(pr.has_value());
  EXPECT_EQ(text(Value::map(pr->as_path().rels[0].properties)), "{r: 'Alpha', w: 0.50}");
  EXPECT_EQ(pr->as_path().rels[0].rel_type, "R");
  EXPECT_FALSE(resolve_node_refs(context, Value::path(PathValue{{plain}, {rel_plain}})));
}

TEST(NodeRefs, MapResolutionKeepsUnchangedMapsAndCopiesOnWrite) {
  RefGraph s;
  NodeRefContext context(s.graph);
  const PropMap plain = props({{"a", Value::int64(1)}});
  EXPECT_FALSE(resolve_node_refs_in_map(context, plain).has_value());
  EXPECT_FALSE(resolve_node_refs_in_map(context, PropMap()).has_value());
  // Node 1 is part of a cycle, so key "a" stays in the map with Null as its value; it is not
  // dropped.
  const PropMap with_ref = props({{"a", Value::node_ref(1)}, {"b", Value::node_ref(0)}});
  const auto out = resolve_node_refs_in_map(context, with_ref);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(text(Value::map(*out)), "{a: NULL, b: 'Alpha'}");
  // The input map still prints its references, so the replacement went into a separate map.
  EXPECT_EQ(text(Value::map(with_ref)), "{a: node#1, b: node#0}");
}

TEST(NodeRefs, TitleOfANodeFollowsTheStack) {
  RefGraph s;
  NodeRefContext context(s.graph);
  EXPECT_EQ(text(node_ref_to_title(context, 3)), "'Alpha'");
  EXPECT_EQ(text(node_ref_to_title(context, 1)), "NULL");
  EXPECT_EQ(text(node_ref_to_title(context, 5)), "NULL");
  // A node that an outer resolution is working on is a cycle.
  context.stack.push_back(0);
  // Both containers describe the same nodes and must be filled together. Node 0 now looks as if an
  // outer call were resolving it.
  context.on_stack.insert(0);
  EXPECT_EQ(text(node_ref_to_title(context, 0)), "NULL");
  // Node 3 is not in progress itself, but its title leads to 0, which is. The same call gave
  // 'Alpha' above, before the stack was prepared.
  EXPECT_EQ(text(node_ref_to_title(context, 3)), "NULL");
  // The calls remove only what they pushed and leave the outer call's entry in place.
  EXPECT_EQ(context.stack, (std::vector<std::uint32_t>{0}));
}

// A chain n → n-1 → ... → 0 of titles, as a graph builder would leave it.
void fill_chain(DirGraph& graph, std::uint32_t n, bool ring) {
  // Builds n nodes, with n at least 1. For n = 3 the titles are 0 "root", 1 to 0 and 2 to 1; with
  // ring set, node 0 refers to 2 instead and there is no plain title left to reach.
  std::vector<NodeRecord> records;
  records.reserve(n);
  records.push_back(
      own_record("T", {}, Value::null(), ring ? Value::node_ref(n - 1) : Value::string("root")));
  for (std::uint32_t i = 1; i < n; ++i) {
    records.push_back(own_record("T", {}, Value::null(), Value::node_ref(i - 1)));
  }
  fill_memory_graph(graph, std::move(records), {}, {"T"});
}

TEST(NodeRefs, DeepChainsResolveWithoutDepthLimit) {
  constexpr std::uint32_t kDepth = 300'000;
  DirGraph chain = new_graph();
  fill_chain(chain, kDepth, false);
  DirGraph ring = new_graph();
  fill_chain(ring, kDepth, true);
  std::string chain_result;
  std::string ring_result;
  // An ordinary thread stack: the walk must keep its own stack on the heap.
  std::thread worker([&] {
    NodeRefContext context(chain);
    // Starts at the last node, 299,999, so every node of the chain is in progress before "root" is
    // found.
    chain_result = text(node_ref_to_title(context, kDepth - 1));
    NodeRefContext ring_context(ring);
    // From 150,000 the walk goes down to 0, jumps to 299,999 and comes down to 150,000 again. The
    // cycle is thus noticed only after the whole ring is on the stack.
    ring_result = text(node_ref_to_title(ring_context, kDepth / 2));
  });
  // The worker writes both strings through captured references, so they may be read only after the
  // join.
  worker.join();
  EXPECT_EQ(chain_result, "'root'");
  EXPECT_EQ(ring_result, "NULL");
}

TEST(NodeRefs, DeeplyNestedValuesResolve) {
  RefGraph s;
  Value v = Value::node_ref(3);
  // Each round wraps the previous value in a one-element list, leaving the reference to node 3
  // under 200,000 levels.
  for (int i = 0; i < 200'000; ++i) {
    std::vector<Value> items;
    items.push_back(std::move(v));
    v = Value::list(std::move(items));
  }
  NodeRefContext context(s.graph);
  auto out = resolve_node_refs(context, v);
  ASSERT_TRUE(out.has_value());
  // Walks down by pointer in a loop, so the test itself needs no recursion and copies nothing.
  // Only the innermost value is then formatted.
  const Value* inner = &*out;
  int depth = 0;
  while (inner->kind() == ValueKind::List) {
    inner = &inner->as_list()[0];
    ++depth;
  }
  EXPECT_EQ(depth, 200'000);
  EXPECT_EQ(text(*inner), "'Alpha'");
  // The input still holds its reference after the call, and the scan finds it at full depth.
  EXPECT_TRUE(value_contains_node_ref(v));
  EXPECT_FALSE(value_contains_node_ref(*out));
}

TEST(NodeRefs, ContainsNodeRefLooksEverywhere) {
  // The reference lies in a list inside a property, so looking at the property values alone would
  // miss it.
  NodeValue with_ref{1, {"T"}, props({{"r", list({Value::node_ref(3)})}})};
  NodeValue plain{2, {"T"}, props({{"a", Value::int64(1)}})};
  RelValue rel{0, 1, 2, "R", props({{"r", Value::node_ref(1)}})};
  RelValue rel_plain{0, 1, 2, "R", {}};
  struct Case {
    const char* name;
    Value input;
    bool expected;
  };
  std::vector<Case> cases;
  // The scan takes no graph and no context: it reports that a reference is present, whatever it
  // leads to. Node 1 of the cycle above would count just the same.
  cases.push_back({"a reference", Value::node_ref(0), true});
  cases.push_back({"a scalar", Value::string("x"), false});
  cases.push_back({"a node holding one", Value::node(with_ref), true});
  cases.push_back({"a node without", Value::node(plain), false});
  cases.push_back({"a relationship holding one", Value::relationship(rel), true});
  cases.push_back({"a relationship without", Value::relationship(rel_plain), false});
  // Each path case puts the reference in only one of the two lists, so both nodes and
  // relationships have to be scanned.
  cases.push_back({"a path through a node", Value::path(PathValue{{plain, with_ref}, {}}), true});
  cases.push_back({"a path through a relationship", Value::path(PathValue{{plain}, {rel}}), true});
  cases.push_back({"a path without", Value::path(PathValue{{plain}, {rel_plain}}), false});
  cases.push_back({"a list", list({Value::null(), list({Value::node_ref(1)})}), true});
  cases.push_back({"a map", Value::map(props({{"k", Value::node_ref(1)}})), true});
  cases.push_back({"an empty map", Value::map(PropMap()), false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(value_contains_node_ref(c.input), c.expected);
  }
}

}  // namespace
}  // namespace node_refs_tests
}  // namespace tarnel::engine
