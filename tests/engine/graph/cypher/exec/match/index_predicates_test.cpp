/*
 * Checks which nodes the scan entry points offer as candidates for a node pattern, and in what
 * order, with and without an index to help. Tests build a small graph, wrap it in a scan context,
 * run a pattern through it and compare the rendered node list with a literal string. Some graphs
 * carry planted index entries that disagree with the stored values, so the answer itself tells
 * whether an index or a test of the node produced it. Another is loaded from container bytes, so
 * its indexes come from real values. Deadlines, cancellation, bound variables, label unions and
 * the refusal to answer without an index are covered too.
 */
#include "engine/graph/cypher/exec/match/index_predicates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/cypher/exec/match/scan_stop.h"
#include "engine/graph/indexes/index_tables.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/id_index.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher {
namespace index_predicates_tests {
namespace {

using scan_test::Backend;
using Nodes = std::vector<std::uint32_t>;
using C = PropertyCondition;

// The variable is fixed to "n", the name the bound-variable test binds. Empty conditions leave
// `properties` unset instead of storing an empty set, so such a case runs as a pattern without
// conditions.
NodePattern pattern(std::optional<std::string> type, PropertyConditions conditions = {}) {
  NodePattern p;
  p.variable = "n";
  p.node_type = std::move(type);
  if (!conditions.empty()) p.properties = std::move(conditions);
  return p;
}

// The order of the values matters to callers: ids 9, 100, 8 are expected to give [3,2], following
// the list and not the node numbers, with nothing for the unmatched 100.
C in_list(std::vector<Value> values) { return C::In{MembershipSet{std::move(values), false, {}}}; }

// Holds a bare pointer, so the graph must outlive the context. Parameters, deadline, cancel flag
// and bindings keep their defaults until a test sets them.
ScanContext context_for(const DirGraph& graph) {
  ScanContext c;
  c.graph = &graph;
  return c;
}

// From here on a double can no longer hold each integer: 2^53 + 1 rounds to 2^53 when converted,
// so a comparison through doubles would confuse the two.
constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One second in the past, so the deadline has already passed when the scan starts and no test has
// to wait.
Deadline expired() { return Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)); }

// Nodes are printed in the order received, without sorting, so comparing the text also checks
// order and repeats. A failure becomes "error: ..." and can't be mistaken for a list.
std::string text(const NodeCandidates& r) {
  if (!r) return "error: " + r.error();
  std::string s = "[";
  for (std::size_t i = 0; i < r->size(); ++i) s += (i ? "," : "") + std::to_string((*r)[i]);
  return s + "]";
}

// `expected` is the exact output of text(), so [3,2] and [2,3] are different answers.
struct Case {
  const char* name;
  NodePattern pattern;
  const char* expected;
};

// The expected lists rest on the five-node graph from make_graph: 0, 2 and 3 are Person, 1 and 4
// are City, and nodes 0 and 1 share id 7. Changing that fixture means revisiting these strings.
std::vector<Case> backend_cases() {
  // The alternative labels decide here, not `node_type`: with Person alone id 7 would give [0],
  // but the expected [0,1] includes the City node.
  NodePattern alternatives = pattern(std::string("Person"), {{"id", C::Equals{Value::int64(7)}}});
  alternatives.alt_labels = std::vector<std::string>{"Person", "City"};
  NodePattern alternatives_scan =
      pattern(std::string("Person"), {{"age", C::GreaterThan{Value::int64(0)}}});
  // City comes first, yet the expected list is in node order, so the order of the labels must not
  // show in the result.
  alternatives_scan.alt_labels = std::vector<std::string>{"City", "Person"};
  NodePattern alternatives_plain = pattern(std::string("City"));
  // City is repeated on purpose: nodes 1 and 4 must still appear once each.
  alternatives_plain.alt_labels = std::vector<std::string>{"City", "Person", "City"};
  return {
      {"unlabelled id across types", pattern(std::nullopt, {{"id", C::Equals{Value::int64(7)}}}),
       "[0,1]"},
      {"unlabelled id and another condition",
       pattern(std::nullopt,
               {{"id", C::Equals{Value::int64(7)}}, {"name", C::Equals{Value::string("Paris")}}}),
       "[1]"},
      {"unlabelled id as a parameter", pattern(std::nullopt, {{"id", C::EqualsParam{"p"}}}),
       "[0,1]"},
      {"unlabelled contains walks all nodes", pattern(std::nullopt, {{"name", C::Contains{"o"}}}),
       "[2,4]"},
      {"unlabelled without conditions", pattern(std::nullopt), "[0,1,2,3,4]"},
      {"labelled without conditions", pattern(std::string("City")), "[1,4]"},
      {"unknown label", pattern(std::string("Planet")), "[]"},
      {"labelled range",
       pattern(std::string("Person"), {{"age", C::GreaterThan{Value::int64(30)}}}), "[0,3]"},
      {"labelled prefix", pattern(std::string("Person"), {{"name", C::StartsWith{"A"}}}), "[0,3]"},
      {"labelled id matches numbers leniently",
       pattern(std::string("Person"), {{"id", C::Equals{Value::float64(8.0)}}}), "[2]"},
      {"labelled id tests the other conditions",
       pattern(std::string("Person"),
               {{"id", C::Equals{Value::int64(7)}}, {"age", C::LessThan{Value::int64(30)}}}),
       "[]"},
      {"labelled id with a passing condition",
       pattern(std::string("Person"),
               {{"id", C::Equals{Value::int64(8)}}, {"age", C::LessThan{Value::int64(30)}}}),
       "[2]"},
      {"labelled id list",
       pattern(std::string("Person"),
               {{"id", in_list({Value::int64(9), Value::int64(100), Value::int64(8)})}}),
       "[3,2]"},
      {"labelled empty list", pattern(std::string("Person"), {{"name", in_list({})}}), "[]"},
      {"alternative labels served by the id index", alternatives, "[0,1]"},
      {"alternative labels filtered by a scan", alternatives_scan, "[0,2,3]"},
      {"alternative labels without conditions", alternatives_plain, "[0,1,2,3,4]"},
  };
}

TEST(ScanIndexPredicates, GivesTheSameCandidatesOnEveryBackend) {
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    for (const Case& c : backend_cases()) {
      SCOPED_TRACE(std::string(scan_test::backend_name(backend)) + ": " + c.name);
      // A new graph for each case keeps them independent, since a scan may build an id index on
      // the graph and leave it there for the next one.
      fixtures::FixtureDir dir;
      auto graph = scan_test::make_graph(backend, dir);
      // The parameter is a unique id while the literal cases use an int64; both must find nodes 0
      // and 1. The context stores only the address, so `params` has to live through the scan.
      QueryParams params{{"p", Value::unique_id(7)}};
      ScanContext context = context_for(*graph);
      context.params = &params;
      EXPECT_EQ(text(scan_index_predicates(context, c.pattern)), c.expected);
    }
  }
}

TEST(ScanIndexPredicates, LabelledEmptyListReadsNoIndex) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  // The id condition alone would match node 0, so an empty answer can only come from the empty
  // list. The absent id index then shows that the list was considered before any id lookup.
  const NodePattern p =
      pattern(std::string("Person"), {{"id", C::Equals{Value::int64(7)}}, {"name", in_list({})}});
  EXPECT_EQ(text(scan_index_predicates(context_for(*graph), p)), "[]");
  EXPECT_FALSE(has_id_index(graph->id_indexes, "Person"));
  // The same pattern without the empty list builds the type's id index on the way.
  const NodePattern q = pattern(std::string("Person"), {{"id", C::Equals{Value::int64(7)}}});
  EXPECT_EQ(text(scan_index_predicates(context_for(*graph), q)), "[0]");
  EXPECT_TRUE(has_id_index(graph->id_indexes, "Person"));
}

TEST(ScanIndexPredicates, StopsAFullWalkOnTheDeadlineThenTheCancelFlag) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  // With no label and a condition no index serves, the scan has to walk the nodes, which is where
  // the stop checks are exercised. Even a five-node walk must notice them.
  const NodePattern p = pattern(std::nullopt, {{"name", C::Contains{"o"}}});
  CancelFlag cancelled;
  cancelled.cancel();
  struct StopCase {
    const char* name;
    Deadline deadline;
    std::optional<CancelFlag> cancel;
    const char* expected;
  };
  const std::vector<StopCase> cases{
      {"expired deadline", expired(), std::nullopt, kNodeScanTimedOut},
      {"cancel flag", Deadline::none(), cancelled, kQueryCancelled},
      {"both: the deadline first", expired(), cancelled, kNodeScanTimedOut},
      {"neither", Deadline::after(std::chrono::hours(1)), CancelFlag(), "[2,4]"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanContext context = context_for(*graph);
    context.deadline = c.deadline;
    context.cancel = c.cancel;
    const auto result = scan_index_predicates(context, p);
    // Errors are compared bare, without the prefix text() adds, so that they equal the constants
    // in the table.
    EXPECT_EQ(result ? text(result) : result.error(), c.expected);
  }
  // The table compares the constant with itself, so only this check pins the wording users see.
  EXPECT_EQ(std::string(kNodeScanTimedOut),
            "Query timed out during node scan. Hint: add an index on a predicate property "
            "(create_index), anchor with MATCH (n {id: ...}), or raise timeout_ms.");
}

TEST(ScanIndexPredicates, BoundVariableIsTheOnlyCandidate) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  struct BoundCase {
    const char* name;
    std::uint32_t node;
    NodePattern pattern;
    const char* expected;
  };
  NodePattern extra = pattern(std::string("Person"));
  // The node must carry both labels: node 2 is a Person but not a City, so it is rejected.
  extra.extra_labels = {"City"};
  // Node 99 lies beyond the five nodes of the graph; a binding to it yields an empty list, not an
  // error.
  const std::vector<BoundCase> cases{
      {"unlabelled", 4, pattern(std::nullopt), "[4]"},
      {"label carried", 2, pattern(std::string("Person")), "[2]"},
      {"label not carried", 1, pattern(std::string("Person")), "[]"},
      {"extra label not carried", 2, extra, "[]"},
      {"condition holds", 2, pattern(std::nullopt, {{"name", C::Equals{Value::string("Bob")}}}),
       "[2]"},
      {"condition fails", 2, pattern(std::nullopt, {{"name", C::Equals{Value::string("Ada")}}}),
       "[]"},
      {"node missing", 99, pattern(std::nullopt), "[]"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanContext context = context_for(*graph);
    // The unrelated "m" comes first, so taking the first binding instead of looking up the
    // pattern's own variable would give node 0.
    context.bound = {{"m", 0}, {"n", c.node}};
    EXPECT_EQ(text(scan_index_predicates(context, c.pattern)), c.expected);
  }
}

// Indexes that list a node without the value show which answers came from an index.
TEST(ScanIndexPredicates, AnswersFromInMemoryIndexes) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  PropertyIndexSegment ages;
  // Node 2 is really under 30. An answer of [0,2] for 36 therefore comes straight from the index,
  // while [0] means the candidates were tested.
  ages[Value::int64(36)] = {0, 2};
  // Neither this key nor the point and NaN below may be answered from the index. Each lists a node
  // that doesn't hold the value, so using the entry unchecked would turn the expected [] into a
  // hit.
  ages[Value::int64(kTwo53 + 1)] = {0};
  ages[Value::point(1.0, 2.0)] = {2};
  ages[Value::float64(kNaN)] = {3};
  graph->indexes.property[{"Person", "age"}] = {std::make_shared<const PropertyIndexSegment>(ages)};
  CompositeIndexSegment composite;
  // Key values follow the property order of the declaration, id then age. Node 3 has id 9 and is
  // planted, so [2,3] proves the composite index answered.
  composite[{Value::int64(8), Value::int64(20)}] = {2, 3};
  graph->indexes.composite[{"Person", {"id", "age"}}] = {
      std::make_shared<const CompositeIndexSegment>(composite)};
  RangeIndexSegment range;
  range.insert(Value::int64(36), 0);
  range.insert(Value::int64(20), 2);
  range.insert(Value::int64(41), 3);
  // Node 1 is a City. It falls in the range age >= 36 but is missing from the expected [0,3], so
  // range hits are still checked against the pattern.
  range.insert(Value::int64(99), 1);
  graph->indexes.range[{"Person", "age"}] = {std::make_shared<const RangeIndexSegment>(range)};

  // Lookups cross number types: 36.0 must find the integer key 36, and 20.0 the integer 20 inside
  // the composite key.
  const std::vector<Case> cases{
      {"lone equality answered as indexed",
       pattern(std::string("Person"), {{"age", C::Equals{Value::int64(36)}}}), "[0,2]"},
      {"equality with a second condition is tested",
       pattern(std::string("Person"),
               {{"age", C::Equals{Value::int64(36)}}, {"name", C::StartsWith{"A"}}}),
       "[0]"},
      {"list over an indexed property",
       pattern(std::string("Person"), {{"age", in_list({Value::float64(36.0)})}}), "[0,2]"},
      {"list over a pseudo-property is filtered",
       pattern(std::string("Person"), {{"name", in_list({Value::string("Ada")})}}), "[0]"},
      {"two equalities from the composite index",
       pattern(std::string("Person"),
               {{"id", C::Equals{Value::int64(8)}}, {"age", C::Equals{Value::float64(20.0)}}}),
       "[2,3]"},
      {"range index, kept",
       pattern(std::string("Person"), {{"age", C::GreaterOrEqual{Value::int64(36)}}}), "[0,3]"},
      {"a number from 2^53 on is tested on every candidate",
       pattern(std::string("Person"), {{"age", C::Equals{Value::int64(kTwo53 + 1)}}}), "[]"},
      {"a point is tested on every candidate",
       pattern(std::string("Person"), {{"age", C::Equals{Value::point(1.0, 2.0)}}}), "[]"},
      {"a list with such a number is tested on every candidate",
       pattern(std::string("Person"), {{"age", in_list({Value::int64(kTwo53 + 1)})}}), "[]"},
      {"NaN matches nothing",
       pattern(std::string("Person"), {{"age", C::Equals{Value::float64(kNaN)}}}), "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(scan_index_predicates(context_for(*graph), c.pattern)), c.expected);
  }

  // The same pattern gave [0,2] above; with a rebuild pending the planted entry is ignored and
  // only node 0 remains. The flag stays set on this graph, so this check has to come last.
  graph->indexes.index_rebuild_pending = true;
  EXPECT_EQ(text(scan_index_predicates(context_for(*graph), cases[0].pattern)), "[0]");
}

// A graph file with property and composite indexes declared over `v`, which holds every kind of
// value an index key can and cannot stand for; the load builds the indexes from the stored values.
std::shared_ptr<DirGraph> reading_graph() {
  const Date day = *make_date(2024, 1, 1);
  // The position in this list is the node number used in the expected strings, so new values
  // belong at the end.
  const std::vector<Value> values{
      Value::int64(kTwo53 + 1),                         // 0
      Value::float64(9007199254740992.0),               // 1
      Value::int64(kTwo53),                             // 2
      Value::float64(kNaN),                             // 3
      Value::date_time(day),                            // 4
      Value::timestamp(Timestamp{day, 0, 0}),           // 5
      Value::timestamp(Timestamp{day, 1, 0}),           // 6
      Value::point(1.0, 2.0),                           // 7
      Value::duration(Duration{1, 0, 0}),               // 8
      Value::list({Value::int64(1), Value::int64(2)}),  // 9
      Value::int64(7),                                  // 10
      Value::float64(7.0),                              // 11
      Value::string("x"),                               // 12
      Value::string("[\"x\"]"),                         // 13
  };
  fixtures::ContainerDescription g;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Ids start at 100 to keep them apart from node numbers and stored values. `w` is 1 on each
    // node, so a condition on it never narrows a result.
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i) + 100),
                                              Value::string("r" + std::to_string(i)),
                                              "Reading",
                                              {{"v", values[i]}, {"w", Value::int64(1)}}});
  }
  g.extra_metadata.push_back(R"("property_index_keys":[["Reading","v"]])");
  g.extra_metadata.push_back(R"("composite_index_keys":[["Reading",["v","w"]]])");
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  // ASSERT_ macros return without a value and can't be used in this function, so a failed load is
  // recorded here and passed on as null, which the caller must check.
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

// Through the indexes the load built: values the index can key are answered from it, the others
// are tested on every node of the type, and either way the answer is what the filter equality says.
TEST(ScanIndexPredicates, AnswersEveryValueExactlyThroughBuiltIndexes) {
  const std::shared_ptr<DirGraph> graph = reading_graph();
  ASSERT_NE(graph, nullptr);
  // Testing every node would give matching answers, so without this check the test could pass with
  // no index built at all.
  ASSERT_TRUE(has_property_index(*graph, "Reading", "v"));
  const Date day = *make_date(2024, 1, 1);
  struct ValueCase {
    const char* name;
    Value value;
    const char* expected;
  };
  // Where an index answers, nodes holding the form asked for come first: a date gives [4,5], the
  // midnight timestamp [5,4]. For 2^53 + 1 only node 0 is right; rounding to a double would add
  // nodes 1 and 2.
  const std::vector<ValueCase> cases{
      {"float 2^53 against the integers around it", Value::float64(9007199254740992.0), "[1,2]"},
      {"integer 2^53 + 1 against the float 2^53", Value::int64(kTwo53 + 1), "[0]"},
      {"integer 2^53", Value::int64(kTwo53), "[1,2]"},
      {"NaN", Value::float64(kNaN), "[]"},
      {"a date finds its midnight timestamp", Value::date_time(day), "[4,5]"},
      {"a midnight timestamp finds its date", Value::timestamp(Timestamp{day, 0, 0}), "[5,4]"},
      {"a later timestamp", Value::timestamp(Timestamp{day, 1, 0}), "[6]"},
      {"a point", Value::point(1.0, 2.0), "[7]"},
      {"a duration", Value::duration(Duration{1, 0, 0}), "[8]"},
      {"a list", Value::list({Value::int64(1), Value::int64(2)}), "[9]"},
      {"an integer finds its float", Value::int64(7), "[10,11]"},
      {"a text finds its list form", Value::string("x"), "[12,13]"},
  };
  const ScanContext context = context_for(*graph);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(scan_index_predicates(
                  context, pattern(std::string("Reading"), {{"v", C::Equals{c.value}}}))),
              c.expected);
    SCOPED_TRACE("with the composite index");
    // Adding w = 1 lets the composite index answer, and since it holds everywhere the expected
    // nodes and their order stay the same.
    EXPECT_EQ(text(scan_index_predicates(
                  context, pattern(std::string("Reading"), {{"v", C::Equals{c.value}},
                                                            {"w", C::Equals{Value::int64(1)}}}))),
              c.expected);
  }
  // One value the index can't key sends the whole list to node-by-node testing, so the result is
  // in node order although it would look the same in list order.
  EXPECT_EQ(text(scan_index_predicates(
                context, pattern(std::string("Reading"),
                                 {{"v", in_list({Value::int64(kTwo53 + 1), Value::int64(7)})}}))),
            "[0,10,11]");
  // Both values can be keyed, so the hits follow the list: "x" gives 12 and 13, then 7 gives 10
  // and 11. A walk over the nodes would put 10 and 11 first.
  EXPECT_EQ(text(scan_index_predicates(
                context, pattern(std::string("Reading"),
                                 {{"v", in_list({Value::string("x"), Value::int64(7)})}}))),
            "[12,13,10,11]");
}

TEST(ScanLabelUnion, SortsAndRemovesRepeats) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  const ScanContext context = context_for(*graph);
  const std::vector<std::string> labels{"City", "Person", "City"};
  // Joining the labels as given would yield 1, 4, 0, 2, 3, 1, 4.
  EXPECT_EQ(text(scan_label_union(context, labels, nullptr, {})), "[0,1,2,3,4]");
  // No labels means no nodes, not an unrestricted scan.
  EXPECT_EQ(text(scan_label_union(context, {}, nullptr, {})), "[]");
  const PropertyConditions conditions{{"id", C::Equals{Value::int64(7)}}};
  const InternedKey city = InternedKey::of("City");
  // Id 7 matches nodes 0 and 1 across the two labels; the last argument also requires City, which
  // drops node 0. It refers to `city` by address, so the key must outlive the call.
  EXPECT_EQ(text(scan_label_union(context, labels, &conditions, {&city, 1})), "[1]");
}

TEST(ScanTypeWithIndexes, DeclinesWhenNoIndexApplies) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  const ScanContext context = context_for(*graph);
  const PropertyConditions contains{{"name", C::Contains{"o"}}};
  // The result has two layers: the outer one reports failure, the inner one whether an index could
  // answer. An empty inner value means "scan instead", unlike an empty list, which would claim
  // nothing matches.
  auto none = scan_type_with_indexes(context, "Person", contains);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  // Bob is node 2, so returning an empty list here would lose a match; declining leaves the caller
  // to find it by scanning.
  const PropertyConditions equality{{"name", C::Equals{Value::string("Bob")}}};
  auto unanswered = scan_type_with_indexes(context, "Person", equality);
  ASSERT_TRUE(unanswered.has_value());
  EXPECT_FALSE(unanswered->has_value());
}

TEST(EqualityPropertyNames, SkipsParametersThatAreNotGiven) {
  fixtures::FixtureDir dir;
  auto graph = scan_test::make_graph(Backend::Memory, dir);
  QueryParams params{{"given", Value::int64(1)}};
  ScanContext context = context_for(*graph);
  context.params = &params;
  // "a" drops out because its parameter has no value to look up, and "d" because a range is not an
  // equality; the literal in "c" needs no parameter.
  const PropertyConditions conditions{{"a", C::EqualsParam{"missing"}},
                                      {"b", C::EqualsParam{"given"}},
                                      {"c", C::Equals{Value::int64(2)}},
                                      {"d", C::GreaterThan{Value::int64(2)}}};
  EXPECT_EQ(equality_property_names(conditions, context), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace index_predicates_tests
}  // namespace tarnel::engine::cypher
