/*
 * Runs the degree and weak-component calculations over a small hand-made graph and pins their ids,
 * counts, columns and refusal texts. fixture_graph supplies the stored relations and fixture_view
 * the visible subset; the fixture's compute passes both to calculations_compute, which takes the
 * view as const and returns a whole new set. The view changes only when install moves that set
 * into it, so a test that needs held calculations must install between computes. The last two
 * tests go through calculations_apply on a Session instead and read the outcome back with
 * session_clone_view.
 */
#include "visual-core/calculations/calculations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/calculations/calculations_validate.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {
namespace calculations_tests {
namespace {

using engine::Value;

// Calculation ids embed this text: at view revision 7 a new calculation is called calc-g-7-8, the
// trailing number being the revision plus one.
constexpr std::string_view kGeneration = "g-7";

// Nodes 0..5; relations 0: 0->1, 1: 1->2, 2: 2->2, 3: 3->4, 4: 0->1, 5: 4->5.
std::shared_ptr<engine::DirGraph> fixture_graph() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 6; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(i), Value::string("n"), "Person", {}});
  }
  // The position in this table is the relation id, and fixture_view repeats the table in the same
  // order. Change both together, or the view's relations will no longer name the same endpoints as
  // the graph's.
  const std::pair<std::uint32_t, std::uint32_t> edges[] = {{0, 1}, {1, 2}, {2, 2},
                                                           {3, 4}, {0, 1}, {4, 5}};
  for (const auto& [source, target] : edges) {
    g.edges.push_back(fixtures::ContainerEdge{source, target, "KNOWS", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), {});
  // The message after a gtest check is streamed only when the check fails, so error() is not
  // called on a graph that loaded.
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  // ASSERT macros cannot be used in a function that returns a value, so a failed load ends in a
  // null pointer, and each test checks graph_ for null before it computes.
  return loaded ? *loaded : nullptr;
}

// Every node loaded and every relation a view edge; nodes 0..4 and relations 0..4 visible.
SharedView fixture_view() {
  SharedView view;
  // Node 5 and relation 5 are known to the view but not shown. That lets a case make relation 5
  // visible and run into its hidden target.
  for (std::uint32_t n = 0; n < 6; ++n) {
    EXPECT_TRUE(slot_for_node(view.slots, n, "Person", "n").has_value());
  }
  const std::pair<std::uint32_t, std::uint32_t> edges[] = {{0, 1}, {1, 2}, {2, 2},
                                                           {3, 4}, {0, 1}, {4, 5}};
  for (std::uint32_t e = 0; e < 6; ++e) {
    view_edge_insert(view.slots, ViewEdge{e, edges[e].first, edges[e].second, "KNOWS", false});
  }
  // The ids are unsorted and 0 appears twice, yet the calculation must count five nodes.
  // EightHeldThenRecomputeMovesToTheEnd depends on this exact order, because it removes node 0 by
  // position, second and last.
  for (std::uint32_t n : {4u, 0u, 2u, 1u, 3u, 0u}) {
    view.subset.visible_nodes.push_back(NodeHandle{std::string(kGeneration), n});
  }
  // Relation 1 is listed twice, while 0 and 4 are two relations between the same nodes. Only the
  // repeated id may be collapsed.
  view.subset.visible_edge_ids = {0, 1, 2, 3, 4, 1};
  // The revision feeds the calculation id and the input stamp, the subset revision feeds the
  // metadata and the column text. Their values differ so that swapping them would fail a check.
  view.revision = 7;
  view.subset_revision = 3;
  return view;
}

// Reduces one column to node id and digit text, so that a whole column can be compared with a
// literal map. The column must exist, or at() throws, and it must hold int64 values, because the
// result of as() is dereferenced directly.
std::map<std::uint32_t, std::string> column(const CalculationSet& set, const std::string& id,
                                            const std::string& key) {
  std::map<std::uint32_t, std::string> out;
  for (const auto& [node, value] : set.derived.at({id, key}).values) {
    out[node] = value.as<TypedValue::Int64>()->digits;
  }
  return out;
}

class Calculations : public ::testing::Test {
 protected:
  std::expected<CalculationSet, std::string> compute(const SharedView& view,
                                                     CalculateRequest request,
                                                     engine::CallDeadline deadline = {}) {
    return calculations_compute(*graph_, view, kGeneration, request, deadline);
  }
  // Installs a computed set, as the session does.
  static void install(SharedView& view, CalculationSet set) {
    // A computed set already contains the calculations held before, so it replaces both members
    // instead of being appended. The two move together because calculations_validate refuses
    // metadata without its columns and columns without their metadata.
    view.calculations = std::move(set.calculations);
    view.derived = std::move(set.derived);
  }

  // gtest builds a new fixture object for each test, so each test opens a graph of its own.
  std::shared_ptr<engine::DirGraph> graph_ = fixture_graph();
};

TEST_F(Calculations, NewDegreeCalculationOverTheVisibleSubset) {
  ASSERT_NE(graph_, nullptr);
  const SharedView view = fixture_view();
  const auto set = compute(view, {CalculationKind::Degree, std::nullopt});
  ASSERT_TRUE(set.has_value()) << set.error();
  ASSERT_EQ(set->calculations.size(), 1u);
  const CalculationMeta& meta = set->calculations[0];
  // The id ends in 8 while the stamp below says 7: the id takes the next revision, the stamp names
  // the revision that was read.
  EXPECT_EQ(meta.id, "calc-g-7-8");
  EXPECT_EQ(meta.kind, CalculationKind::Degree);
  EXPECT_EQ(meta.input_stamp, (RevisionStamp{"g-7", "7"}));
  EXPECT_EQ(meta.input_subset_revision, "3");
  EXPECT_EQ(meta.scope, "visible");
  EXPECT_EQ(meta.status, "ready");
  EXPECT_EQ(meta.node_count, 5u);  // duplicates removed
  EXPECT_EQ(meta.edge_count, 5u);  // relation 1 counted once; parallel 0 and 4 both
  // The time differs from run to run, so only its sign can be checked.
  EXPECT_GE(meta.elapsed_ms, 0.0);
  EXPECT_EQ(meta.semantics, calculation_kind_semantics(CalculationKind::Degree));
  ASSERT_EQ(meta.fields.size(), 3u);
  EXPECT_EQ(meta.fields[0].field, FieldRef::derived("calc-g-7-8", "in"));
  EXPECT_EQ(meta.fields[2].label, "Total degree");
  using Column = std::map<std::uint32_t, std::string>;
  // Node 1 is entered by the parallel relations 0 and 4, node 2 by relation 1 and by its own loop.
  // The in-degrees add up to the five relations.
  EXPECT_EQ(column(*set, meta.id, "in"),
            (Column{{0, "0"}, {1, "2"}, {2, "2"}, {3, "0"}, {4, "1"}}));
  EXPECT_EQ(column(*set, meta.id, "out"),
            (Column{{0, "2"}, {1, "1"}, {2, "1"}, {3, "1"}, {4, "0"}}));
  // The loop on node 2 counts once in and once out, so 2 + 1 gives 3. The totals add up to 10,
  // twice the relation count.
  EXPECT_EQ(column(*set, meta.id, "total"),
            (Column{{0, "2"}, {1, "3"}, {2, "3"}, {3, "1"}, {4, "1"}}));
  // The column's text is the subset revision it was computed from, which fixture_view sets to 3.
  EXPECT_EQ(set->derived.at({meta.id, "in"}).text, "3");
  EXPECT_TRUE(calculations_validate(set->calculations, set->derived).has_value());
}

TEST_F(Calculations, ComponentsAndEmptyInput) {
  ASSERT_NE(graph_, nullptr);
  SharedView view = fixture_view();
  const auto set = compute(view, {CalculationKind::WeakComponents, std::nullopt});
  ASSERT_TRUE(set.has_value()) << set.error();
  using Column = std::map<std::uint32_t, std::string>;
  // Labels start at 1. Relations 0, 1 and 4 join nodes 0, 1 and 2, and relation 3 joins 3 and 4.
  // Node 5 is not visible, so it gets no entry.
  EXPECT_EQ(column(*set, "calc-g-7-8", "component_id"),
            (Column{{0, "1"}, {1, "1"}, {2, "1"}, {3, "2"}, {4, "2"}}));
  EXPECT_EQ(column(*set, "calc-g-7-8", "component_size"),
            (Column{{0, "3"}, {1, "3"}, {2, "3"}, {3, "2"}, {4, "2"}}));

  // Both lists have to be emptied: relations left over without visible nodes are refused, as the
  // "no visible nodes" case further down shows.
  view.subset.visible_nodes.clear();
  view.subset.visible_edge_ids.clear();
  const auto empty = compute(view, {CalculationKind::WeakComponents, std::nullopt});
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(empty->calculations[0].node_count, 0u);
  EXPECT_EQ(empty->calculations[0].edge_count, 0u);
  // at() throws for a missing key, so this also proves that an empty input still gets its column.
  EXPECT_TRUE(empty->derived.at({"calc-g-7-8", "component_id"}).values.empty());
}

TEST_F(Calculations, EightHeldThenRecomputeMovesToTheEnd) {
  ASSERT_NE(graph_, nullptr);
  SharedView view = fixture_view();
  // Even rounds compute degrees and odd rounds components. So calc-g-7-8 is a degree calculation
  // and calc-g-7-9 a components one, which the checks after the recompute rely on.
  for (int i = 0; i < 8; ++i) {
    auto set = compute(
        view, {i % 2 ? CalculationKind::WeakComponents : CalculationKind::Degree, std::nullopt});
    ASSERT_TRUE(set.has_value()) << set.error();
    install(view, std::move(*set));
    // Computing and installing leave the revision alone, so it is stepped by hand. Without the
    // step the next round would arrive at the id calc-g-7-8 again.
    ++view.revision;
  }
  ASSERT_EQ(view.calculations.size(), 8u);
  EXPECT_EQ(view.calculations[0].id, "calc-g-7-8");
  EXPECT_EQ(view.calculations[7].id, "calc-g-7-15");

  // A request without an id asks for a new calculation, here a ninth. The recompute below passes
  // at the same count because it replaces an entry.
  const auto ninth = compute(view, {CalculationKind::Degree, std::nullopt});
  ASSERT_FALSE(ninth.has_value());
  EXPECT_EQ(ninth.error(),
            "at most eight calculations are allowed; recompute an existing calculation");

  // Node 0 is hidden and relations 0 and 4 with it; the recompute reads the current subset.
  view.subset.visible_nodes.erase(view.subset.visible_nodes.begin() + 1);
  // The line above took node 0 out of second place; this one takes its duplicate off the end,
  // which leaves 4, 2, 1, 3.
  view.subset.visible_nodes.pop_back();
  view.subset.visible_edge_ids = {1, 2, 3};
  view.subset_revision = 9;
  const auto recomputed = compute(view, {CalculationKind::Degree, "calc-g-7-8"});
  ASSERT_TRUE(recomputed.has_value()) << recomputed.error();
  ASSERT_EQ(recomputed->calculations.size(), 8u);
  // The recomputed entry has left the front, so the former second one now leads and the recomputed
  // one sits at index 7.
  EXPECT_EQ(recomputed->calculations[0].id, "calc-g-7-9");
  const CalculationMeta& moved = recomputed->calculations[7];
  EXPECT_EQ(moved.id, "calc-g-7-8");
  // The id keeps its old ending, but the stamp is renewed: revision 7 plus eight steps is 15.
  EXPECT_EQ(moved.input_stamp.revision, "15");
  EXPECT_EQ(moved.input_subset_revision, "9");
  EXPECT_EQ(moved.node_count, 4u);
  EXPECT_EQ(moved.edge_count, 3u);
  using Column = std::map<std::uint32_t, std::string>;
  // Node 1 drops from 2 to 0, since both relations entering it came from node 0. Node 2 keeps
  // relation 1 and its loop.
  EXPECT_EQ(column(*recomputed, "calc-g-7-8", "in"),
            (Column{{1, "0"}, {2, "2"}, {3, "0"}, {4, "1"}}));
  EXPECT_EQ(recomputed->derived.at({"calc-g-7-8", "out"}).text, "9");
  // The other calculations' columns are untouched.
  EXPECT_EQ(recomputed->derived.at({"calc-g-7-9", "component_id"}),
            view.derived.at({"calc-g-7-9", "component_id"}));
}

TEST_F(Calculations, RefusalsLeaveTheViewAsItWas) {
  ASSERT_NE(graph_, nullptr);
  // This view gets one installed degree calculation, calc-g-7-8, so that the recompute cases have
  // something to name.
  SharedView base = fixture_view();
  auto first = compute(base, {CalculationKind::Degree, std::nullopt});
  ASSERT_TRUE(first.has_value());
  install(base, std::move(*first));

  // A case alters a clone of the base view, sends one request and expects one refusal text. The
  // expired member comes last and has a default, so only the deadline case spells it out.
  struct Case {
    std::string name;
    std::function<void(SharedView&)> change;
    CalculateRequest request;
    std::string expected;
    bool expired = false;
  };
  const auto no_change = [](SharedView&) {};
  // The relation cases stop at different checks: an id the view does not hold, one the view holds
  // but the graph lacks, then an endpoint outside the visible nodes. Relation 5, 4->5, has a
  // visible source and so gets as far as the target check.
  const std::vector<Case> cases = {
      {"revision exhausted",
       [](SharedView& v) { v.revision = std::numeric_limits<std::uint64_t>::max(); },
       {CalculationKind::Degree, std::nullopt},
       "view revision exhausted"},
      {"unknown id",
       no_change,
       {CalculationKind::Degree, "calc-g-7-9"},
       "calculation_id must name an existing frozen calculation to recompute"},
      {"unknown id, empty list",
       [](SharedView& v) {
         v.calculations.clear();
         v.derived.clear();
       },
       {CalculationKind::Degree, "calc-g-7-8"},
       "calculation_id must name an existing frozen calculation to recompute"},
      {"other kind",
       no_change,
       {CalculationKind::WeakComponents, "calc-g-7-8"},
       "recompute must preserve the existing calculation kind"},
      {"relation not retained",
       [](SharedView& v) { v.subset.visible_edge_ids.push_back(99); },
       {CalculationKind::Degree, std::nullopt},
       "visible calculation relation is not retained"},
      {"relation absent from source",
       [](SharedView& v) {
         // Relation 99 is put into the view's slots so that it passes the retained check; the
         // graph itself only has relations 0 to 5.
         view_edge_insert(v.slots, ViewEdge{99, 0, 1, "KNOWS", false});
         v.subset.visible_edge_ids.push_back(99);
       },
       {CalculationKind::Degree, std::nullopt},
       "calculation relation is absent from source"},
      {"source filtered out",
       [](SharedView& v) {
         // erase_if removes both entries for node 0. Removing just one would leave the node
         // visible.
         std::erase_if(v.subset.visible_nodes, [](const NodeHandle& h) { return h.node_id == 0; });
       },
       {CalculationKind::Degree, std::nullopt},
       "calculation relation source is outside visible input"},
      {"target filtered out",
       [](SharedView& v) { v.subset.visible_edge_ids.push_back(5); },
       {CalculationKind::Degree, std::nullopt},
       "calculation relation target is outside visible input"},
      {"no visible nodes",
       [](SharedView& v) { v.subset.visible_nodes.clear(); },
       {CalculationKind::Degree, std::nullopt},
       "calculation relation source is outside visible input"},
      {"expired deadline",
       no_change,
       {CalculationKind::Degree, "calc-g-7-8"},
       "visible-subset calculation exceeded its work deadline",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedView view = shared_view_clone(base);
    c.change(view);
    // Copied after the change, so the comparison shows the effect of the refused call and not of
    // the case's own edit.
    const SharedView before = shared_view_clone(view);
    // The expired deadline lies one second in the past, so it has run out before the call starts.
    // That case's request is otherwise a valid recompute, which leaves the deadline as the only
    // ground for refusal.
    const engine::CallDeadline deadline{
        c.expired ? engine::Deadline::at(engine::Deadline::Clock::now() - std::chrono::seconds(1))
                  : engine::Deadline{},
        std::nullopt};
    const auto result = compute(view, c.request, deadline);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(view.calculations, before.calculations);
    EXPECT_EQ(view.derived, before.derived);
  }
}

TEST_F(Calculations, ApplyInstallsOnlyTheCalculationsOnASession) {
  ASSERT_NE(graph_, nullptr);
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  identity.generation = std::string(kGeneration);
  identity.query_timeout = {30, 0};
  identity.store = graph_;
  Session session(std::move(identity), fixture_view());
  ASSERT_TRUE(calculations_apply(session, {CalculationKind::Degree, std::nullopt}).has_value());
  auto live = session_clone_view(session);
  ASSERT_TRUE(live.has_value());
  ASSERT_EQ(live->calculations.size(), 1u);
  EXPECT_EQ(live->calculations[0].id, "calc-g-7-8");
  // One column each for in, out and total.
  EXPECT_EQ(live->derived.size(), 3u);
  EXPECT_EQ(live->revision, 7u);  // the commit, not the calculation, moves the revision

  // The id names the degree calculation just installed, but the request asks for components.
  const auto refused = calculations_apply(session, {CalculationKind::WeakComponents, "calc-g-7-8"});
  ASSERT_FALSE(refused.has_value());
  // as_request() can be null, so it is checked before the text is read through it.
  ASSERT_NE(refused.error().as_request(), nullptr);
  EXPECT_EQ(*refused.error().as_request(), "recompute must preserve the existing calculation kind");
  // Compared with the clone taken before the refused call, this shows that the refusal installed
  // nothing.
  auto after = session_clone_view(session);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->calculations, live->calculations);
  EXPECT_EQ(after->derived, live->derived);
}

// The server's shutdown stops the session's queries: a calculation under no deadline (a time-out
// of zero) is refused with the cancellation text and installs nothing.
TEST_F(Calculations, AStoppedSessionRefusesACalculationUnderNoDeadline) {
  ASSERT_NE(graph_, nullptr);
  SessionIdentity identity;
  identity.graph = "fixture.trn";
  identity.generation = std::string(kGeneration);
  identity.query_timeout = {0, 0, engine::CancelFlag()};
  identity.store = graph_;
  Session session(std::move(identity), fixture_view());
  // The stop has to come before the request. With a time-out of zero no deadline could end the
  // calculation, so the expected text must come from the stop.
  session.stop_queries();
  const auto refused = calculations_apply(session, {CalculationKind::Degree, std::nullopt});
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().as_request(), nullptr);
  EXPECT_EQ(*refused.error().as_request(), "Query cancelled");
  auto after = session_clone_view(session);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->calculations.empty());
  EXPECT_TRUE(after->derived.empty());
}

}  // namespace
}  // namespace calculations_tests
}  // namespace tarnel::visual
