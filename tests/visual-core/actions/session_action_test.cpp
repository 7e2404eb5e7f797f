/*
 * Runs each kind of request against small graphs held in memory and checks the outcome, the
 * refusal text and what the action did to the shared view. A graph is described, written to
 * container bytes and opened as a live session; private_of then copies its view so that an action
 * can change the copy alone. apply and refusal send a request through session_apply_action and
 * expect success or failure, and state_of takes a comparable copy of the view before and after.
 * Nodes have to be loaded before they have slots, which is why many tests start from
 * loaded_people.
 */
#include "visual-core/actions/session_action.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/protocol/request_kinds.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace session_action_tests {
namespace {

using engine::Value;

// Three map levels under keys of 4096 control characters, then a text of 40,000 of them: its
// first text page and its path together write more than 256 KiB of JSON.
const std::string kControlKey(4096, '\x01');

// JSON writes each of these control characters as six bytes. The three path keys take 3 * 4096 * 6
// = 73,728 bytes and the full text would take 240,000, so neither alone passes the limit of
// 262,144 bytes, but together they can.
Value deep_notes() {
  Value value = Value::string(std::string(40'000, '\x01'));
  for (int level = 0; level < 3; ++level) {
    // Wraps from the inside out: the text is moved into a map, and that map becomes the value for
    // the next round. The path to the text is therefore the same key three times.
    value = Value::map(engine::prop_map_from_pairs({{kControlKey, std::move(value)}}));
  }
  return value;
}

// Goes through the written container format, so the tests act on a graph opened the way stored
// bytes are. Each call gives a session with its own generation, even for the same description; the
// tests on foreign handles rely on that.
std::shared_ptr<Session> open_container(const fixtures::ContainerDescription& g) {
  auto graph = engine::open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  auto session = session_from_graph(*graph, "g", 60);
  EXPECT_TRUE(session.has_value());
  return *session;
}

// Nodes 0 "ann", 1 "bob", 3 "cid" (Person, with an age) and 2 "oslo" (City); relations 0: 0 -> 2
// and 1: 1 -> 2 LIVES_IN, 2 deleted, 3: 0 -> 1 KNOWS.
std::shared_ptr<Session> open_people() {
  fixtures::ContainerDescription g;
  const auto person = [](std::int64_t id, std::string title, std::int64_t age) {
    std::vector<std::pair<std::string, Value>> properties = {{"age", Value::int64(age)}};
    // Only ann carries the large text, which the field-detail tests read through node 0.
    if (id == 0) properties.emplace_back("notes", deep_notes());
    return fixtures::ContainerNode{Value::int64(id), Value::string(title), "Person",
                                   std::move(properties)};
  };
  g.nodes.push_back(person(0, "ann", 30));
  g.nodes.push_back(person(1, "bob", 41));
  g.nodes.push_back(fixtures::ContainerNode{Value::int64(2), Value::string("oslo"), "City", {}});
  g.nodes.push_back(person(3, "cid", 25));
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "LIVES_IN", {}});
  // The empty entry keeps index 2 occupied, so the KNOWS relation that follows is number 3.
  // Without it KNOWS would move to 2 and the handles in the tests would name the wrong relation.
  g.edges.push_back(std::nullopt);
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  return open_container(g);
}

// 5002 nodes: 0 to 2499 "Item", the rest "Other"; relation k joins 2k to 2k + 1 ("PAIR").
std::shared_ptr<Session> open_pairs() {
  fixtures::ContainerDescription g;
  // The sizes are chosen around the limits: 5002 nodes are two more than one request may load, and
  // 2500 items are more than a browse returns by default.
  for (std::int64_t i = 0; i < 5002; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string(std::to_string(i)), i < 2500 ? "Item" : "Other", {}});
  }
  // The pairs share no node, so n relations bring exactly 2n nodes. The last, k = 2500, joins 5000
  // and 5001.
  for (std::uint32_t k = 0; k < 2501; ++k) {
    g.edges.push_back(fixtures::ContainerEdge{2 * k, 2 * k + 1, "PAIR", {}});
  }
  return open_container(g);
}

// A private value around a copy of the session's view, as a change works on.
std::unique_ptr<Session> private_of(const Session& session) {
  // The view is copied before the new session is built around it, so what an action does to the
  // result leaves the given session's view as it was. Tests use this to give every case the same
  // start.
  auto copy = session_clone_view(session);
  EXPECT_TRUE(copy.has_value());
  return session_with_view(session, std::move(*copy));
}

// A refusal is recorded as a test failure with its text, and an empty outcome is returned so that
// the caller can go on to its other checks.
ActionOutcome apply(Session& session, Request::Kind kind) {
  auto outcome = session_apply_action(session, Request{std::move(kind)});
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : core_error_display(outcome.error()));
  return outcome ? std::move(*outcome) : ActionOutcome{};
}

// If the request is accepted after all, the returned "(applied)" matches none of the expected
// texts, so the caller's comparison fails as well and names the case.
std::string refusal(Session& session, Request::Kind kind) {
  auto outcome = session_apply_action(session, Request{std::move(kind)});
  EXPECT_FALSE(outcome.has_value());
  return outcome ? std::string("(applied)") : core_error_display(outcome.error());
}

// The result refers into the given outcome, or to a static empty slice when the outcome is of
// another type. Callers that pass a temporary must copy the slice in the same statement, as the
// tests do; a reference kept longer would dangle.
const SliceOutcome& slice_of(const ActionOutcome& outcome) {
  static const SliceOutcome kNone;
  const SliceOutcome* slice = outcome.as<SliceOutcome>();
  EXPECT_NE(slice, nullptr);
  return slice != nullptr ? *slice : kNone;
}

ExpandRequest expand_of(std::uint32_t slot) {
  ExpandRequest request;
  request.slot = slot;
  return request;
}

// Stamps the node id with this session's generation. The node itself is not looked up, so a handle
// for an absent node can be made too.
NodeHandle handle(const Session& session, std::uint32_t node) {
  return NodeHandle{session.generation(), node};
}

// The result has two layers: the outer one fails when the lookup fails, the inner one is empty
// when the view has no such type. Both are recorded as failures, and 0 is returned only to keep
// the test running.
std::uint32_t type_slot(const Session& session, std::string_view name) {
  auto slot = session_type_slot_by_name(session, name);
  EXPECT_TRUE(slot.has_value() && slot->has_value());
  return slot && *slot ? **slot : 0;
}

// Maps a node id to its slot in the view, which exists only while the node is loaded. Slots are
// numbered apart from ids because types take slots as well. The read lock is held until the value
// has been copied out.
std::uint32_t node_slot(const Session& session, std::uint32_t node) {
  auto guard = session_read_lock(session);
  EXPECT_TRUE(guard.has_value());
  const auto& slots = guard->view().slots.node_slots;
  const auto it = slots.find(node);
  EXPECT_NE(it, slots.end());
  return it != slots.end() ? it->second : 0;
}

// The view members an action may write.
struct ViewState {
  // Comparison covers exactly the members listed here. A view member that an action starts to
  // write has to be added here and in state_of, or the tests for an unchanged view will not notice
  // it.
  SlotTable slots;
  std::vector<SubsetFilter> filters;
  Appearance appearance;
  std::optional<std::string> caption_by;
  std::vector<ViewReference> highlighted;
  std::vector<ViewReference> selected;
  std::optional<ServerLayout> layout;
  std::optional<LastSlice> last_slice;
  PresentationSettings presentation;
  LayoutKernel layout_kernel = LayoutKernel::Simulation;
  std::uint64_t revision = 0;

  friend bool operator==(const ViewState&, const ViewState&) = default;
};

// Copies the members under the read lock, so the result can be used and compared after the lock is
// gone. They are given by position and must follow the order of the fields in ViewState.
ViewState state_of(const Session& session) {
  auto guard = session_read_lock(session);
  EXPECT_TRUE(guard.has_value());
  const SharedView& v = guard->view();
  return ViewState{v.slots,        v.subset_filters, v.appearance, v.caption_by,
                   v.highlighted,  v.selected,       v.layout,     v.last_slice,
                   v.presentation, v.layout_kernel,  v.revision};
}

// The people session with ann, bob and oslo loaded and a caption set.
std::unique_ptr<Session> loaded_people(const Session& live) {
  // The base for tests that need slots. Two type slots and three node slots make five, numbered 0
  // to 4, which the refusal texts write as 0..5 with the end left out. cid stays unloaded so that
  // a test can still load something new.
  auto session = private_of(live);
  apply(*session, LoadNodesRequest{{handle(live, 0), handle(live, 1), handle(live, 2)}});
  apply(*session, CaptionRequest{"age"});
  return session;
}

// An action must finish its checks before it writes, because a refusal has to leave no trace in
// the view. The cases include requests whose first part alone would have been accepted.
TEST(SessionApplyAction, RefusalsLeaveTheViewAsItWas) {
  const auto live = open_people();
  const auto other = open_people();
  const auto base = loaded_people(*live);
  const std::string g = live->generation();
  // Breaks two rules at once, the count and the generation. The count is what gets reported, so it
  // is checked before any single handle is.
  std::vector<NodeHandle> foreign(5001, NodeHandle{other->generation(), 0});
  PresentationSettings too_large;
  // Just above the upper bound of 64, which is itself allowed.
  too_large.node_size_max = 64.5f;
  AppearanceInput contradicting;
  // A legacy name and a canonical field for the same channel that name different properties.
  contradicting.color_by = std::optional<std::string>("age");
  contradicting.color_field = std::optional<FieldRef>(FieldRef::property("title"));
  AppearanceInput fine;
  fine.color_by = std::optional<std::string>("age");
  CypherRequest deep;
  // The query is valid, but its nested lists go deeper than the search for node references will
  // follow. With as_graph set, a partial graph is refused instead of being loaded.
  deep.query = "RETURN [[[[[[[[[[1]]]]]]]]]] AS deep";
  deep.as_graph = true;

  struct Case {
    std::string name;
    Request::Kind request;
    std::string error;
  };
  const std::string presentation_text =
      "presentation requires density and opacity in 0–1 and a finite numeric size-by range 0 < "
      "min <= max <= 64";
  // Where a request breaks several rules, the text shows which comes first. A foreign handle is
  // reported even behind an absent node, so generations are checked for the whole list before any
  // node is looked up. The list with nodes 3 and 999 must not load 3 on its way to failing. Each
  // style case pairs one acceptable half with one bad half, so both halves have to be checked
  // before either is stored.
  const std::vector<Case> cases = {
      {"contradicting appearance", contradicting,
       "legacy and canonical appearance fields contradict each other"},
      {"a 257-byte caption", CaptionRequest{std::string(257, 'c')},
       "field name must contain 1–256 bytes"},
      {"an empty caption", CaptionRequest{std::string()}, "field name must contain 1–256 bytes"},
      {"5001 foreign handles", LoadNodesRequest{foreign}, "at most 5000 node handles are allowed"},
      {"a foreign handle after an absent node",
       LoadNodesRequest{{NodeHandle{g, 999}, NodeHandle{other->generation(), 0}}},
       "node handle belongs to a different session generation"},
      {"an absent node", LoadNodesRequest{{NodeHandle{g, 3}, NodeHandle{g, 999}}},
       "node 999 is absent from this source snapshot"},
      {"5001 entity handles", LoadEntitiesRequest{foreign, {}},
       "at most 5000 node handles are allowed"},
      {"swapped relation endpoints",
       LoadEntitiesRequest{{}, {RelationHandle{g, 0, NodeHandle{g, 2}, NodeHandle{g, 0}}}},
       "relation handle endpoints do not match the source edge"},
      {"a deleted relation",
       LoadEntitiesRequest{{}, {RelationHandle{g, 2, NodeHandle{g, 0}, NodeHandle{g, 1}}}},
       "relation is absent from this source snapshot"},
      {"a foreign relation",
       LoadEntitiesRequest{
           {}, {RelationHandle{other->generation(), 0, NodeHandle{g, 0}, NodeHandle{g, 2}}}},
       "relation handle belongs to a different session generation"},
      {"a foreign relation end",
       LoadEntitiesRequest{
           {}, {RelationHandle{g, 0, NodeHandle{other->generation(), 0}, NodeHandle{g, 2}}}},
       "node handle belongs to a different session generation"},
      {"an unknown type", BrowseTypeRequest{"Nope", std::nullopt}, "unknown node type Nope"},
      {"a query graph cut short", deep,
       "query graph-reference traversal exceeded its bound; narrow the query before loading it"},
      {"a collapse past the end", CollapseRequest{{99}}, "slot 99 is not in this view"},
      {"an expansion past the end", expand_of(99), "slot 99 is not in this view"},
      {"a presentation over 64", too_large, presentation_text},
      {"a style whose presentation fails", StyleRequest{fine, too_large}, presentation_text},
      {"a style whose appearance fails", StyleRequest{contradicting, PresentationSettings{}},
       "legacy and canonical appearance fields contradict each other"},
      {"a subset with an empty id", SubsetRequest{{SubsetFilter{"", true, {}}}},
       "predicate ids must be unique and contain 1–128 bytes"},
      {"a highlight of a collapsed slot past the end", HighlightRequest{{99}, {}},
       "slot 99 is not in this view, which holds slots 0..5"},
      {"a focus past the end", FocusRequest{{0, 99}},
       "slot 99 is not in this view, which holds slots 0..5"},
      {"a geographic layout of a view without coordinates",
       LayoutRequest{LayoutKernel::Geo, std::nullopt},
       "nothing in this view has a coordinate, so there is no map to draw. A node is placeable "
       "when its type declares a lat/lon location or a WKT geometry (`GET /api/describe` lists "
       "the types) and the node's own fields are not null."},
  };
  const ViewState before = state_of(*base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so a change let through by one refusal cannot spoil the next
    // comparison.
    auto session = private_of(*base);
    EXPECT_EQ(refusal(*session, c.request), c.error);
    EXPECT_EQ(state_of(*session), before);
  }
  // The copies must also share no state with the session they were taken from.
  EXPECT_EQ(state_of(*base), before);
}

TEST(SessionApplyAction, EveryKindGivesItsOutcome) {
  const auto live = open_people();
  const auto base = loaded_people(*live);
  const std::uint32_t ann = node_slot(*base, 0);
  CypherRequest plain;
  plain.query = "MATCH (p:Person) RETURN p.age AS age";
  // Starts as a copy of the plain query and gets its own text and the flag, because cypher gives a
  // table or a slice depending on as_graph.
  CypherRequest as_graph = plain;
  as_graph.query = "MATCH (a:Person)-[r:KNOWS]->(b) RETURN a, r, b";
  as_graph.as_graph = true;
  SearchRequest search;
  search.query = "o";
  RecordsRequest records;
  records.handles = {handle(*live, 0)};
  records.fields = {"age"};

  struct Case {
    std::string name;
    Request::Kind request;
    // The position of the expected type in the outcome variant. The table gets it by building a
    // value of that type and asking for its index, so it still holds when the alternatives are
    // reordered.
    std::size_t outcome;
  };
  using O = ActionOutcome::Value;
  const std::vector<Case> cases = {
      {"calculate", CalculateRequest{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"load-entities", LoadEntitiesRequest{{handle(*live, 3)}, {}},
       O(std::in_place_type<SliceOutcome>).index()},
      {"field-detail", FieldDetailRequest{handle(*live, 1), "age", {}, 0, std::nullopt},
       O(std::in_place_type<FieldDetailResponse>).index()},
      {"reset", ResetRequest{}, O(std::in_place_type<SliceOutcome>).index()},
      {"subset", SubsetRequest{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"appearance", AppearanceInput{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"presentation", PresentationSettings{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"style", StyleRequest{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"caption", CaptionRequest{}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"focus", FocusRequest{{ann}}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"highlight", HighlightRequest{{ann}, {}}, O(std::in_place_type<SharedSnapshotMeta>).index()},
      {"cypher", plain, O(std::in_place_type<QueryTable>).index()},
      {"records", records, O(std::in_place_type<RecordTable>).index()},
      {"browse-type", BrowseTypeRequest{"City", std::nullopt},
       O(std::in_place_type<SliceOutcome>).index()},
      {"load-nodes", LoadNodesRequest{{handle(*live, 3)}},
       O(std::in_place_type<SliceOutcome>).index()},
      {"preview", PreviewRequest{{ann}}, O(std::in_place_type<ExpansionPreview>).index()},
      {"expand", expand_of(ann), O(std::in_place_type<SliceOutcome>).index()},
      {"collapse", CollapseRequest{{ann}}, O(std::in_place_type<SliceOutcome>).index()},
      {"node-detail", NodeDetailRequest{{ann}}, O(std::in_place_type<NodeDetail>).index()},
      {"search", search, O(std::in_place_type<SearchResponse>).index()},
      {"property-stats", PropertyStatsRequest{"Person"},
       O(std::in_place_type<PropertyStatsResponse>).index()},
      {"layout", LayoutRequest{LayoutKernel::Simulation, std::nullopt},
       O(std::in_place_type<ServerLayout>).index()},
      {"cypher as a graph", as_graph, O(std::in_place_type<SliceOutcome>).index()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = private_of(*base);
    // Ties the case to the kind it claims to cover. Cypher appears twice, so its graph form needs
    // a name of its own here.
    EXPECT_EQ(request_kind_name(Request{c.request}),
              c.name == "cypher as a graph" ? "cypher" : c.name);
    const ActionOutcome outcome = apply(*session, c.request);
    EXPECT_EQ(outcome.value.index(), c.outcome);
    // Actions never move the counters.
    EXPECT_EQ(state_of(*session).revision, 0u);
  }
}

// Focus is among them although it answers with a snapshot like a change: the focused slots are not
// kept in any member compared here.
TEST(SessionApplyAction, ReadsAndFocusLeaveTheViewAlone) {
  const auto live = open_people();
  const auto base = loaded_people(*live);
  const ViewState before = state_of(*base);
  const std::uint32_t ann = node_slot(*base, 0);
  CypherRequest plain;
  plain.query = "MATCH (p:Person) RETURN p";
  SearchRequest search;
  search.query = "a";
  const std::vector<Request::Kind> reads = {
      FieldDetailRequest{handle(*live, 0), "age", {}, 0, std::nullopt},
      plain,
      RecordsRequest{{handle(*live, 0)}, {"age"}, std::nullopt, 0, 10},
      PreviewRequest{{ann}},
      NodeDetailRequest{{ann}},
      search,
      PropertyStatsRequest{"Person"},
      FocusRequest{{ann}},
  };
  for (const Request::Kind& read : reads) {
    SCOPED_TRACE(request_kind_name(Request{read}));
    // The requests run one after the other on the same session, not on copies, so each comparison
    // also covers all the reads before it.
    apply(*base, read);
    EXPECT_EQ(state_of(*base), before);
  }
}

// Each input tells three things apart: {} means not given, an empty inner optional means an
// explicit null, and otherwise there is a value. When both inputs are given they must mean the
// same field. "age" with property age agrees, but "age" with an explicit null does not.
TEST(AppearanceChannel, ReconcilesLegacyAndCanonicalFields) {
  // A legacy name can only stand for a property, so no name agrees with a derived field, whatever
  // its column is called.
  const FieldRef derived = FieldRef::derived("calc-1", "total");
  struct Case {
    std::string name;
    ChannelNameInput legacy;
    ChannelFieldInput canonical;
    std::optional<FieldRef> field;
    // When this is set the call must fail with it and the expected field is not looked at. When
    // both are empty, the channel is accepted and simply has no field.
    std::optional<std::string> error;
  };
  const std::string contradiction = "legacy and canonical appearance fields contradict each other";
  const std::string names = "field names must contain 1–256 bytes";
  // The length rule of 1 to 256 bytes applies whichever input supplied the name, and to a derived
  // field's column as well as to a property.
  const std::vector<Case> cases = {
      {"the same property twice",
       std::optional<std::string>("age"),
       std::optional<FieldRef>(FieldRef::property("age")),
       FieldRef::property("age"),
       {}},
      {"another property",
       std::optional<std::string>("age"),
       std::optional<FieldRef>(FieldRef::property("size")),
       {},
       contradiction},
      {"a name and an explicit null",
       std::optional<std::string>("age"),
       std::optional<FieldRef>(),
       {},
       contradiction},
      {"a name and a derived field",
       std::optional<std::string>("age"),
       std::optional<FieldRef>(derived),
       {},
       contradiction},
      {"the name alone", std::optional<std::string>("age"), {}, FieldRef::property("age"), {}},
      {"the field alone", {}, std::optional<FieldRef>(derived), derived, {}},
      {"an explicit null alone", {}, std::optional<FieldRef>(), {}, {}},
      {"a null name and no field", std::optional<std::string>(), {}, {}, {}},
      {"neither", {}, {}, {}, {}},
      {"a 257-byte name", std::optional<std::string>(std::string(257, 'n')), {}, {}, names},
      {"a 256-byte name",
       std::optional<std::string>(std::string(256, 'n')),
       {},
       FieldRef::property(std::string(256, 'n')),
       {}},
      {"an empty derived column",
       {},
       std::optional<FieldRef>(FieldRef::derived("calc-1", "")),
       {},
       names},
      {"an empty property", {}, std::optional<FieldRef>(FieldRef::property("")), {}, names},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto channel = appearance_channel(c.legacy, c.canonical);
    if (c.error) {
      ASSERT_FALSE(channel.has_value());
      EXPECT_EQ(channel.error(), *c.error);
    } else {
      ASSERT_TRUE(channel.has_value()) << channel.error();
      EXPECT_EQ(*channel, c.field);
    }
  }
}

TEST(SessionApplyAction, AppearanceNamesOnlyPropertyChannels) {
  const auto live = open_people();
  auto session = private_of(*live);
  AppearanceInput input;
  input.color_by = std::optional<std::string>("age");
  input.color_field = std::optional<FieldRef>(FieldRef::property("age"));
  // Given through the canonical input alone, and derived, so there is no legacy name that could
  // express it.
  input.size_field = std::optional<FieldRef>(FieldRef::derived("calc-1", "total"));
  const ActionOutcome outcome = apply(*session, input);
  const auto* snapshot = outcome.as<SharedSnapshotMeta>();
  ASSERT_NE(snapshot, nullptr);
  // The reference binds to a member of the temporary returned by state_of, which keeps that whole
  // temporary alive until the test ends.
  const Appearance& appearance = state_of(*session).appearance;
  EXPECT_EQ(snapshot->appearance, appearance);
  EXPECT_EQ(appearance.protocol_version, 10u);
  EXPECT_EQ(appearance.color_by, "age");
  EXPECT_EQ(appearance.color_field, FieldRef::property("age"));
  // The legacy name stays empty for a derived field; only size_field below carries it. The
  // property channel above fills both forms.
  EXPECT_EQ(appearance.size_by, std::nullopt);
  EXPECT_EQ(appearance.size_field, FieldRef::derived("calc-1", "total"));

  // A style replaces appearance and presentation together.
  PresentationSettings presentation;
  // The values sit on the edges of the allowed ranges: density 0, opacity 1, and a size range
  // whose minimum and maximum are both 64. All must be accepted.
  presentation.label_density = 0.0f;
  presentation.edge_opacity = 1.0f;
  presentation.node_size_min = 64.0f;
  presentation.node_size_max = 64.0f;
  // The empty appearance input clears the channels set above, so a style is a full replacement and
  // not a merge of the fields it names.
  apply(*session, StyleRequest{AppearanceInput{}, presentation});
  EXPECT_EQ(state_of(*session).appearance, Appearance{});
  EXPECT_EQ(state_of(*session).presentation, presentation);
}

TEST(SessionApplyAction, CaptionIsSetAndCleared) {
  const auto live = open_people();
  auto session = private_of(*live);
  // 256 bytes is the longest name accepted; 257 is refused.
  apply(*session, CaptionRequest{std::string(256, 'c')});
  EXPECT_EQ(state_of(*session).caption_by, std::string(256, 'c'));
  // Clearing is done with no value. An empty string is refused instead, so the two are not
  // interchangeable.
  apply(*session, CaptionRequest{std::nullopt});
  EXPECT_EQ(state_of(*session).caption_by, std::nullopt);
}

TEST(SessionApplyAction, HighlightReplacesOneListOfReferences) {
  const auto live = open_people();
  const auto session = loaded_people(*live);
  const std::uint32_t person = type_slot(*session, "Person");
  const std::uint32_t bob = node_slot(*session, 1);
  // Highlighted and selected are separate lists, and the concept picks the one to replace. The
  // order of the slots is kept.
  apply(*session, HighlightRequest{{person, bob}, HighlightConcept::Highlighted});
  apply(*session, HighlightRequest{{bob}, HighlightConcept::Selected});
  // Slots are stored as what they stand for, a type by its name and a node by its handle, not as
  // slot numbers.
  const std::vector<ViewReference> highlighted = {ViewReference::type("Person"),
                                                  ViewReference::node(handle(*live, 1))};
  EXPECT_EQ(state_of(*session).highlighted, highlighted);
  EXPECT_EQ(state_of(*session).selected,
            std::vector<ViewReference>{ViewReference::node(handle(*live, 1))});

  // An empty slot list clears the chosen list and leaves the other one alone.
  apply(*session, HighlightRequest{{}, HighlightConcept::Selected});
  EXPECT_TRUE(state_of(*session).selected.empty());
  EXPECT_EQ(state_of(*session).highlighted, highlighted);
}

TEST(SteeringReferences, SkipsTombstonesAndSlotsPastTheEnd) {
  const auto live = open_people();
  const auto session = loaded_people(*live);
  const std::uint32_t ann = node_slot(*session, 0);
  const std::uint32_t bob = node_slot(*session, 1);
  const std::uint32_t city = type_slot(*session, "City");
  // ann's slot number stays in the table but no longer stands for a node.
  apply(*session, CollapseRequest{{ann}});
  auto guard = session_read_lock(*session);
  ASSERT_TRUE(guard.has_value());
  // One slot of each sort: a tombstone, one past the end, a type, and the same node twice. The
  // first two are dropped without an error, and the repeated node is kept twice in the given
  // order.
  const std::uint32_t slots[] = {ann, 99, city, bob, bob};
  // The generation in the handle is the text passed to the call, so "gen" appears here and not the
  // session's own.
  const ViewReference bob_reference = ViewReference::node(NodeHandle{"gen", 1});
  EXPECT_EQ(
      steering_references(guard->view(), "gen", slots),
      (std::vector<ViewReference>{ViewReference::type("City"), bob_reference, bob_reference}));
}

TEST(SessionApplyAction, CollapsingATypeTombstonesItsNodesAndKeepsTheType) {
  const auto live = open_people();
  const auto session = loaded_people(*live);
  const std::uint32_t person = type_slot(*session, "Person");
  const std::uint32_t ann = node_slot(*session, 0);
  const std::uint32_t bob = node_slot(*session, 1);
  const std::uint32_t oslo = node_slot(*session, 2);
  const SliceOutcome collapsed = slice_of(apply(*session, CollapseRequest{{person}}));
  const GraphSliceMeta& slice = collapsed.slice.slice;
  EXPECT_EQ(slice.kind, MutationKind::Collapse);
  // Only the loaded members of the type are named. cid is a Person too but has no slot, so two
  // tombstones are the full count and the bound is {2, 2, false}.
  EXPECT_EQ(slice.tombstones, (std::vector<std::uint32_t>{ann, bob}));
  EXPECT_TRUE(slice.nodes.empty());
  EXPECT_EQ(slice.bound, (BoundInfo{2, 2, false}));
  EXPECT_EQ(slice.link_bound, (BoundInfo{0, 0, false}));
  const ViewState state = state_of(*session);
  // The type's slot survives although the request named it, and oslo, a City, is untouched.
  ASSERT_NE(state.slots.entries[person].as<SlotEntry::Type>(), nullptr);
  EXPECT_TRUE(state.slots.entries[ann].is_tombstone());
  EXPECT_NE(state.slots.entries[oslo].as<SlotEntry::Node>(), nullptr);
  ASSERT_TRUE(state.last_slice.has_value());
  EXPECT_EQ(state.last_slice->kind, MutationKind::Collapse);

  // A tombstone collapses to nothing, without an error.
  const SliceOutcome again = slice_of(apply(*session, CollapseRequest{{ann}}));
  EXPECT_TRUE(again.slice.slice.tombstones.empty());
  EXPECT_EQ(again.slice.slice.bound, (BoundInfo{0, 0, false}));
  EXPECT_EQ(state_of(*session).slots, state.slots);
}

TEST(SessionApplyAction, ResetTombstonesEveryNodeAndKeepsTheSettings) {
  const auto live = open_people();
  const auto session = loaded_people(*live);
  const SliceOutcome reset = slice_of(apply(*session, ResetRequest{}));
  // The three loaded nodes are removed; the two type slots are not counted among them.
  EXPECT_EQ(reset.slice.slice.tombstones.size(), 3u);
  EXPECT_EQ(reset.slice.slice.bound, (BoundInfo{3, 3, false}));
  const ViewState state = state_of(*session);
  EXPECT_TRUE(state.slots.node_slots.empty());
  EXPECT_EQ(state.slots.type_slots.size(), 2u);
  EXPECT_EQ(state.caption_by, "age");
  // The meta edges between the types stay.
  for (const ViewEdge& edge : state.slots.edges) EXPECT_TRUE(edge.meta);
  // Makes sure the loop above had edges to look at, since it would pass on an empty list.
  EXPECT_FALSE(state.slots.edges.empty());
}

TEST(SessionApplyAction, LoadNodesLoadsEachNodeOnce) {
  const auto live = open_people();
  auto session = private_of(*live);
  // bob is named twice. The slice keeps the order of first mention, bob then ann, and the bound
  // counts the two distinct nodes and not the three handles.
  const SliceOutcome loaded = slice_of(
      apply(*session, LoadNodesRequest{{handle(*live, 1), handle(*live, 0), handle(*live, 1)}}));
  const GraphSliceMeta& slice = loaded.slice.slice;
  EXPECT_EQ(slice.kind, MutationKind::Search);
  ASSERT_EQ(slice.nodes.size(), 2u);
  EXPECT_EQ(slice.nodes[0].node_id, 1u);
  EXPECT_EQ(slice.nodes[1].node_id, 0u);
  EXPECT_EQ(slice.bound, (BoundInfo{2, 2, false}));
  // Only a cypher request that loads its graph brings a table along with the slice.
  EXPECT_FALSE(loaded.table.has_value());
  EXPECT_EQ(state_of(*session).slots.node_slots.size(), 2u);
}

TEST(SessionApplyAction, LoadEntitiesLoadsTheRelationsAndTheirEnds) {
  const auto live = open_people();
  auto session = private_of(*live);
  const std::string g = live->generation();
  // The relation is number 3 in the source graph, and its handle has to repeat the ends stored
  // there, 0 then 1.
  const SliceOutcome loaded = slice_of(apply(
      *session, LoadEntitiesRequest{{handle(*live, 3)},
                                    {RelationHandle{g, 3, NodeHandle{g, 0}, NodeHandle{g, 1}}}}));
  const GraphSliceMeta& slice = loaded.slice.slice;
  EXPECT_EQ(slice.kind, MutationKind::Query);
  std::vector<std::uint32_t> nodes;
  for (const SliceNode& node : slice.nodes) nodes.push_back(node.node_id);
  // The nodes asked for by handle come first, then the ends of the relations, start before end.
  EXPECT_EQ(nodes, (std::vector<std::uint32_t>{3, 0, 1}));
  EXPECT_EQ(slice.bound, (BoundInfo{3, 3, false}));
  std::vector<std::string> relations;
  for (const ViewEdge& edge : state_of(*session).slots.edges) {
    // Meta edges join types and are in the view without any request, so they are left out. The
    // LIVES_IN relations of ann and bob lead to oslo, which is not loaded, so KNOWS is the only
    // one left.
    if (!edge.meta) relations.push_back(edge.name);
  }
  EXPECT_EQ(relations, std::vector<std::string>{"KNOWS"});
}

TEST(SessionApplyAction, LoadEntitiesBoundsTheNodesTheRelationsBring) {
  const auto live = open_pairs();
  const std::string g = live->generation();
  std::vector<RelationHandle> relations;
  // 2501 relations with two ends each bring 5002 nodes, past the limit of 5000, though the request
  // names no node itself.
  for (std::uint32_t k = 0; k < 2501; ++k) {
    relations.push_back(RelationHandle{g, k, NodeHandle{g, 2 * k}, NodeHandle{g, 2 * k + 1}});
  }
  auto session = private_of(*live);
  const ViewState before = state_of(*session);
  EXPECT_EQ(refusal(*session, LoadEntitiesRequest{{}, relations}),
            "entity request exceeds 5000 node limit");
  EXPECT_EQ(state_of(*session), before);
  // With one relation fewer the request brings 2500 * 2 = 5000 nodes, which is exactly the limit
  // and loads without being cut.
  relations.pop_back();
  const SliceOutcome loaded = slice_of(apply(*session, LoadEntitiesRequest{{}, relations}));
  EXPECT_EQ(loaded.slice.slice.bound, (BoundInfo{5000, 5000, false}));

  // The same relation 20,001 times would bring only two nodes, so it is the number of handles that
  // is refused, counted before repeats are dropped.
  std::vector<RelationHandle> too_many(20001, relations.front());
  EXPECT_EQ(refusal(*session, LoadEntitiesRequest{{}, too_many}),
            "at most 20000 relation handles are allowed");
}

TEST(SessionApplyAction, BrowseTypeLoadsTheFirstMembers) {
  const auto live = open_pairs();
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    BoundInfo bound;
  };
  // A bound holds the number returned, the number there are and whether the answer was cut.
  // Without a limit 1000 of the 2500 items come back; a limit above the membership returns them
  // all uncut. A limit of 0 is accepted and returns nothing, but it still reports the 2500 and
  // counts as cut.
  const Case cases[] = {
      {"no limit", std::nullopt, {1000, 2500, true}},
      {"limit 3", 3, {3, 2500, true}},
      {"limit 7000", 7000, {2500, 2500, false}},
      {"limit 0", 0, {0, 2500, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = private_of(*live);
    const SliceOutcome loaded = slice_of(apply(*session, BrowseTypeRequest{"Item", c.limit}));
    EXPECT_EQ(loaded.slice.slice.kind, MutationKind::Query);
    EXPECT_EQ(loaded.slice.slice.bound, c.bound);
    ASSERT_EQ(loaded.slice.slice.nodes.size(), c.bound.returned);
    // With no nodes, front and back would read an empty vector and returned - 1 would wrap around,
    // so the limit 0 case stops at the size check.
    if (c.bound.returned > 0) {
      EXPECT_EQ(loaded.slice.slice.nodes.front().node_id, 0u);
      // Items have the ids 0 to 2499 without gaps, so the first n members end at n - 1; a limit of
      // 3 gives 0, 1, 2.
      EXPECT_EQ(loaded.slice.slice.nodes.back().node_id, c.bound.returned - 1);
    }
  }
}

TEST(SessionApplyAction, CypherLoadsItsGraphOnlyWhenAsked) {
  const auto live = open_people();
  auto session = private_of(*live);
  const ViewState before = state_of(*session);
  CypherRequest request;
  request.query = "MATCH (a:Person)-[r:KNOWS]->(b) RETURN a, r, b";
  const ActionOutcome plain = apply(*session, request);
  const auto* table = plain.as<QueryTable>();
  ASSERT_NE(table, nullptr);
  // Even the plain answer lists the nodes its rows refer to, while the view stays as it was.
  EXPECT_EQ(table->node_ids, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(table->stamp, (RevisionStamp{live->generation(), "0"}));
  EXPECT_EQ(state_of(*session), before);

  // The same query with only the flag changed, so any difference in the outcome comes from it. The
  // table is still returned, now beside the slice.
  request.as_graph = true;
  const SliceOutcome loaded = slice_of(apply(*session, request));
  ASSERT_TRUE(loaded.table.has_value());
  EXPECT_EQ(loaded.table->node_ids, table->node_ids);
  EXPECT_EQ(loaded.slice.slice.kind, MutationKind::Query);
  EXPECT_EQ(loaded.slice.slice.bound, (BoundInfo{2, 2, false}));
  EXPECT_EQ(state_of(*session).slots.node_slots.size(), 2u);
  bool knows = false;
  for (const ViewEdge& edge : state_of(*session).slots.edges) {
    // The id is the relation's index in the source graph, 3 because the deleted entry still holds
    // 2. The name is checked as well so that a meta edge cannot match.
    knows = knows || (edge.edge_id == 3u && edge.name == "KNOWS");
  }
  EXPECT_TRUE(knows);
}

TEST(SessionApplyAction, NodeDetailAnswersOnlyForInstanceSlots) {
  const auto live = open_people();
  const auto session = loaded_people(*live);
  const std::uint32_t bob = node_slot(*session, 1);
  const ActionOutcome outcome = apply(*session, NodeDetailRequest{{bob}});
  const auto* detail = outcome.as<NodeDetail>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->slot, bob);
  EXPECT_EQ(detail->node_id, 1u);
  EXPECT_EQ(detail->node_type, "Person");
  EXPECT_EQ(detail->title, "bob");

  // Slot 0 belongs to a type. Types have no stored properties, so the request is refused.
  EXPECT_EQ(refusal(*session, NodeDetailRequest{{0}}),
            "slot 0 is not an instance node; it has no stored properties");
  // After the collapse bob's slot is a tombstone and gives the same refusal as a type slot,
  // although the node still exists in the graph.
  apply(*session, CollapseRequest{{bob}});
  EXPECT_EQ(
      refusal(*session, NodeDetailRequest{{bob}}),
      "slot " + std::to_string(bob) + " is not an instance node; it has no stored properties");
}

TEST(SessionApplyAction, SearchHitsCarryTheSlotsOfLoadedNodes) {
  const auto live = open_people();
  auto session = private_of(*live);
  // Only bob is loaded, so one of the two hits will have a slot and the other will not.
  apply(*session, LoadNodesRequest{{handle(*live, 1)}});
  const std::uint32_t bob = node_slot(*session, 1);
  SearchRequest request;
  request.query = "o";
  const ActionOutcome outcome = apply(*session, request);
  const auto* response = outcome.as<SearchResponse>();
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->stamp, (RevisionStamp{live->generation(), "0"}));
  // "o" occurs in the titles bob and oslo but not in ann or cid. The search covers the whole
  // graph, not just the loaded nodes.
  ASSERT_EQ(response->hits.size(), 2u);
  for (const SearchHit& hit : response->hits) {
    SCOPED_TRACE(hit.label);
    EXPECT_EQ(hit.handle, handle(*live, hit.node_id));
    // oslo is not in the view, so its hit has no slot and can be reached only through its handle.
    EXPECT_EQ(hit.slot, hit.node_id == 1 ? std::optional<std::uint32_t>(bob) : std::nullopt);
  }
}

TEST(SessionApplyAction, LayoutSimulationClearsTheStoredPositions) {
  const auto live = open_people();
  auto session = private_of(*live);
  {
    // A stored radial layout is written straight into the view, so the test has positions to
    // clear. The block ends the write lock before the action and state_of use the same session.
    auto guard = session_write_lock(*session);
    ASSERT_TRUE(guard.has_value());
    ServerLayout layout;
    layout.meta.kernel_requested = LayoutKernel::Radial;
    layout.meta.kernel_chosen = LayoutKernel::Radial;
    layout.points = {0.0f, 0.0f, 1.0f, 1.0f};
    guard->view().layout = layout;
    guard->view().layout_kernel = LayoutKernel::Radial;
  }
  const ActionOutcome outcome =
      apply(*session, LayoutRequest{LayoutKernel::Simulation, std::nullopt});
  const auto* layout = outcome.as<ServerLayout>();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->meta.kernel_chosen, LayoutKernel::Simulation);
  // The simulation kernel gives no positions in its answer, and the stored ones must go too, or
  // the view would keep points of a kernel no longer in use.
  EXPECT_TRUE(layout->points.empty());
  EXPECT_EQ(state_of(*session).layout, std::nullopt);
  EXPECT_EQ(state_of(*session).layout_kernel, LayoutKernel::Simulation);
}

TEST(SessionFieldDetail, ChecksItsArgumentsBeforeReadingTheView) {
  const auto live = open_people();
  const auto other = open_people();
  using S = FieldPathSegment;
  // Requests start at offset 0 on ann, the node with the deep "notes" value, and leave the name,
  // path and limit to the case.
  const auto request = [&](std::string field, std::vector<FieldPathSegment> path,
                           std::optional<std::uint32_t> limit) {
    return FieldDetailRequest{handle(*live, 0), std::move(field), std::move(path), 0, limit};
  };
  FieldDetailRequest foreign = request("age", {}, std::nullopt);
  foreign.handle = NodeHandle{other->generation(), 0};
  struct Case {
    std::string name;
    FieldDetailRequest request;
    std::string error;
  };
  // Each limit is passed by one: 257 bytes of name, nine segments, a key of 4097 bytes. The last
  // case passes all the argument checks and is refused only when the answer is written, since the
  // escaped path and text exceed 256 * 1024 = 262,144 bytes.
  const std::vector<Case> cases = {
      {"an empty field", request("", {}, std::nullopt), "field name must contain 1–256 bytes"},
      {"a 257-byte field", request(std::string(257, 'f'), {}, std::nullopt),
       "field name must contain 1–256 bytes"},
      {"nine segments", request("notes", std::vector<FieldPathSegment>(9, S::index(0)), 10),
       "field path exceeds depth 8"},
      {"a 4097-byte key", request("notes", {S::key(std::string(4097, 'k'))}, std::nullopt),
       "field path key exceeds 4096 bytes"},
      {"limit 0", request("notes", {}, 0), "field page limit must be positive"},
      {"a foreign handle", foreign, "node handle belongs to a different session generation"},
      {"an answer over 256 KiB",
       request("notes", {S::key(kControlKey), S::key(kControlKey), S::key(kControlKey)},
               std::nullopt),
       "serialized value exceeds its 262144 byte limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These run on the live session itself, because reading a field changes nothing in the view.
    EXPECT_EQ(refusal(*live, c.request), c.error);
  }
  // Eight segments and a 4096-byte key pass the checks.
  const auto eight = session_field_detail(
      *live, request("notes", std::vector<FieldPathSegment>(8, S::key(std::string(4096, 'k'))), 1));
  ASSERT_TRUE(eight.has_value()) << core_error_display(eight.error());
  EXPECT_EQ(eight->cell.state(), RecordCellState::Missing);
  EXPECT_EQ(eight->page, std::nullopt);
}

TEST(SessionFieldDetail, AnswersTheFieldWithItsPage) {
  const auto live = open_people();
  const std::string g = live->generation();
  struct Case {
    std::string name;
    NodeHandle handle;
    std::string field;
    RecordCell cell;
    bool paged;
  };
  // Only the text values come with a page; the integer, the missing property and the absent node
  // have none. An absent node is answered with an unavailable cell here, whereas loading it is
  // refused. The integer 41 is carried as the text "41".
  const std::vector<Case> cases = {
      {"the type", NodeHandle{g, 2}, "type", RecordCell::value(TypedValue::string("City")), true},
      {"a property", NodeHandle{g, 1}, "age", RecordCell::value(TypedValue::int64("41")), false},
      {"the title", NodeHandle{g, 1}, "title", RecordCell::value(TypedValue::string("bob")), true},
      {"a property the node lacks", NodeHandle{g, 2}, "age", RecordCell::missing(), false},
      {"an absent node", NodeHandle{g, 999}, "age",
       RecordCell::unavailable("node is absent from this source snapshot"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ActionOutcome outcome =
        apply(*live, FieldDetailRequest{c.handle, c.field, {}, 0, std::nullopt});
    const auto* response = outcome.as<FieldDetailResponse>();
    ASSERT_NE(response, nullptr);
    // The stamp ties the answer to the view it was read from, which is still at revision 0 as
    // nothing has been published.
    EXPECT_EQ(response->stamp, (RevisionStamp{g, "0"}));
    EXPECT_EQ(response->subset_revision, "0");
    EXPECT_EQ(response->handle, c.handle);
    EXPECT_EQ(response->field, c.field);
    EXPECT_EQ(response->cell, c.cell);
    EXPECT_EQ(response->page.has_value(), c.paged);
  }
}

}  // namespace
}  // namespace session_action_tests
}  // namespace tarnel::visual
