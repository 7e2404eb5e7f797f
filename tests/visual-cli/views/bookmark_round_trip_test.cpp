// A bookmark captured from a real session goes into a saved view's value tree, through the saved
// view's text and back, and restores the view it was captured from: on a graph in memory, mapped
// and on disk (session-only bookmarks, members by handle) and on a graph file (durable, members by
// key).

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/io/open_graph.h"
#include "engine/graph/io/storage_mode_switch.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/change/change_fixture.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"
#include "visual-cli/views/bookmark_codec.h"
#include "visual-cli/views/catalog_codec.h"
#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/change/session_restore.h"

namespace tarnel::server {
namespace bookmark_round_trip_tests {
namespace {

namespace json = engine::json;
using engine::Value;
using visual::Bookmark;
using visual::Session;
using visual::SharedView;
using namespace visual::change_fixture;

// The order is relied on twice: open_session and storage_name turn a value into an array index, so
// Memory is 0, Mapped 1, Disk 2 and File 3. Moving or adding a value means changing those arrays
// too.
enum class Storage { Memory, Mapped, Disk, File };

// Nodes 0 Person "a", 1 Person "b", 2 Person "c", 3 City "x"; relations 0: a -> b KNOWS,
// 1: a -> x LIVES_IN, 2: b -> x LIVES_IN.
struct FixtureNode {
  std::string type;
  std::string id;
};
// A node's position is the id the test uses, so node(2) is "c" and node(3) is "x". disk_graph
// spells out the same ids again by type and has to stay in step with this list.
const std::vector<FixtureNode> kNodes = {
    {"Person", "a"}, {"Person", "b"}, {"Person", "c"}, {"City", "x"}};
struct FixtureEdge {
  std::uint32_t source;
  std::uint32_t target;
  std::string type;
};
// The position is the relation id, and source and target are positions in kNodes: entry 1 is the
// relation the test requests between node(0) and node(3).
const std::vector<FixtureEdge> kEdges = {{0, 1, "KNOWS"}, {0, 3, "LIVES_IN"}, {1, 3, "LIVES_IN"}};

// One set of bytes serves three storages: File writes it to a path, while Memory and Mapped load
// it directly. The title "t" matches the one disk_graph gives its nodes.
std::string container_bytes() {
  fixtures::ContainerDescription g;
  for (const FixtureNode& node : kNodes) {
    g.nodes.push_back(
        fixtures::ContainerNode{Value::string(node.id), Value::string("t"), node.type, {}});
  }
  for (const FixtureEdge& edge : kEdges) {
    g.edges.push_back(fixtures::ContainerEdge{edge.source, edge.target, edge.type, {}});
  }
  return fixtures::write_container(g);
}

std::shared_ptr<engine::DirGraph> disk_graph(const fixtures::FixtureDir& dir) {
  fixtures::SegmentBuilder columns;
  // Ids and titles sit in columns grouped by type, in the order kNodes has within that type.
  // Persons a, b and c are nodes 0 to 2; x is node 3 but the first City row.
  columns.type("Person", 3).string_ids({"a", "b", "c"}).titles({"t", "t", "t"});
  columns.type("City", 1).string_ids({"x"}).titles({"t"});
  fixtures::DirGraphFixture g;
  for (const FixtureNode& node : kNodes) g.nodes.push_back({node.type});
  for (const FixtureEdge& edge : kEdges)
    g.edges.push_back({edge.source, edge.target, edge.type, {}});
  g.rows_per_type = true;
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto loaded = engine::open_graph_path(root.string(), {});
  // A fatal ASSERT works only in a function returning void, so a failure is recorded here and null
  // returned for the caller to stop on. The streamed message is evaluated only on failure, when
  // error() exists.
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return loaded ? *loaded : nullptr;
}

// File opens by path, which is what the test expects to make its bookmark durable. The other
// storages build a graph first and wrap it in a session, which should give a session-only
// bookmark. Null means a step failed and was already recorded.
std::shared_ptr<Session> open_session(const fixtures::FixtureDir& dir, Storage storage) {
  if (storage == Storage::File) {
    auto session =
        visual::session_open_path(dir.write("g.trn", container_bytes()).string(), std::nullopt, 60);
    EXPECT_TRUE(session.has_value()) << (session ? "" : core_error_display(session.error()));
    return session ? *session : nullptr;
  }
  std::shared_ptr<engine::DirGraph> graph;
  if (storage == Storage::Disk) {
    graph = disk_graph(dir);
  } else {
    const std::string bytes = container_bytes();
    engine::LoadOptions options;
    options.storage_mode =
        storage == Storage::Memory ? engine::StorageMode::Memory : engine::StorageMode::Mapped;
    auto loaded = engine::open_graph_bytes(fixtures::byte_span(bytes), options);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
    if (loaded) graph = *loaded;
  }
  if (graph == nullptr) return nullptr;
  const engine::StorageMode modes[] = {engine::StorageMode::Memory, engine::StorageMode::Mapped,
                                       engine::StorageMode::Disk};
  // Confirms that the graph really has the requested mode; otherwise several parameters could
  // exercise the same storage unnoticed. File returned earlier, so the index is at most 2.
  EXPECT_EQ(engine::current_storage_mode(*graph), modes[static_cast<int>(storage)]);
  auto session = visual::session_from_graph(graph, "g", 60);
  EXPECT_TRUE(session.has_value());
  return session ? *session : nullptr;
}

// Entries that are not nodes are skipped and slot order is kept, so comparing two results also
// catches members restored in a different order.
std::vector<std::uint32_t> loaded_nodes(const SharedView& view) {
  std::vector<std::uint32_t> nodes;
  for (const visual::SlotEntry& entry : view.slots.entries) {
    if (const auto* node = entry.as<visual::SlotEntry::Node>()) nodes.push_back(node->node);
  }
  return nodes;
}

// Edges flagged meta are left out, so that the comparison covers just the graph's own relations,
// in view order.
std::vector<std::optional<std::uint32_t>> loaded_edges(const SharedView& view) {
  std::vector<std::optional<std::uint32_t>> edges;
  for (const visual::ViewEdge& edge : view.slots.edges) {
    if (!edge.meta) edges.push_back(edge.edge_id);
  }
  return edges;
}

// The bookmark as the saved-view store keeps it: its value tree inside a saved view's text, read
// back from that text.
json::Value through_saved_view(const Bookmark& bookmark) {
  // The name and time are fillers; only the bookmark is handed back.
  const SavedView view{"walk", 1, serialize_bookmark_to_value(bookmark)};
  const auto text = encode_saved_view_capped(view);
  EXPECT_TRUE(text.has_value());
  if (!text) return json::Value();
  // The reader takes a list of views, so the single view's text is wrapped in brackets and exactly
  // one view must come back.
  auto read = deserialize_saved_view_from_json("[" + *text + "]");
  EXPECT_TRUE(read.has_value() && read->size() == 1);
  return read && read->size() == 1 ? (*read)[0].bookmark : json::Value();
}

class BookmarkRoundTrip : public ::testing::TestWithParam<Storage> {};

TEST_P(BookmarkRoundTrip, CaptureEncodeDecodeAndRestoreAgree) {
  const fixtures::FixtureDir dir;
  const auto session = open_session(dir, GetParam());
  ASSERT_NE(session, nullptr);
  const std::string g = session->generation();
  const auto node = [&](std::uint32_t id) { return visual::NodeHandle{g, id}; };
  // Node c is asked for alone, while a, b and x come in as ends of relations 0 and 1. That gives
  // the four members and two relations expected of the capture; relation 2 is not requested.
  run(*session, visual::LoadEntitiesRequest{{node(2)},
                                            {visual::RelationHandle{g, 0, node(0), node(1)},
                                             visual::RelationHandle{g, 1, node(0), node(3)}}});
  run(*session, visual::CalculateRequest{visual::CalculationKind::Degree, std::nullopt});
  // The slot is looked up in the live view, so node 1 must have been loaded first.
  run(*session, visual::HighlightRequest{{node_slot(live_view(*session), 1)},
                                         visual::HighlightConcept::Selected});
  // A static layout seeded on "a", every coordinate a float that widens to a long decimal.
  install(*session, [](SharedView& view) {
    visual::ServerLayout layout;
    // Requested and chosen kernels differ on purpose, so that swapping them or storing only one
    // would show after the restore.
    layout.meta.kernel_requested = visual::LayoutKernel::Auto;
    layout.meta.kernel_chosen = visual::LayoutKernel::Geo;
    layout.meta.seed_slot = node_slot(view, 0);
    layout.meta.slot_count = view.slots.next_slot;
    // Two floats for each slot. The values start at -3.3 and rise by about 0.1, so slot 0 gets
    // roughly -3.3 and -3.2.
    for (std::uint32_t i = 0; i < 2 * view.slots.next_slot; ++i) {
      layout.points.push_back(0.1f * static_cast<float>(i) - 3.3f);
    }
    view.layout = std::move(layout);
  });
  // Held by value as the reference for the final comparisons, because the session is reset before
  // the restore.
  const SharedView saved_view = live_view(*session);
  // Without these two checks, comparing calculations and derived values at the end could pass with
  // both sides empty.
  ASSERT_EQ(saved_view.calculations.size(), 1u);
  ASSERT_FALSE(saved_view.derived.empty());

  auto saved = visual::session_save_bookmark(*session, visual::SaveView{}, std::nullopt);
  ASSERT_TRUE(saved.has_value()) << core_error_display(saved.error());
  const Bookmark& captured = saved->bookmark;
  EXPECT_EQ(captured.source.is_durable(), GetParam() == Storage::File);
  EXPECT_EQ(captured.members.size(), 4u);
  EXPECT_EQ(captured.relations.size(), 2u);
  ASSERT_TRUE(captured.calculations.has_value());
  EXPECT_FALSE(captured.derived.empty());
  // One position for each member and each of the two node types on screen.
  EXPECT_EQ(captured.layout.positions.size(), 6u);

  const auto decoded = deserialize_bookmark_from_value(through_saved_view(captured));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  // Whole-bookmark equality covers the fields that the counts above do not look at.
  EXPECT_EQ(*decoded, captured);

  run(*session, visual::ResetRequest{});
  // An empty view shows that what is compared later came from the bookmark and was not left over.
  ASSERT_TRUE(loaded_nodes(live_view(*session)).empty());
  auto change = visual::session_restore_bookmark(*session, *decoded, std::nullopt, std::nullopt,
                                                 std::nullopt);
  ASSERT_TRUE(change.has_value()) << core_error_display(change.error());
  // Restoring only yields a change; the live view is read again after that change is committed.
  commit(*session, std::move(*change));

  const SharedView restored = live_view(*session);
  EXPECT_EQ(loaded_nodes(restored), loaded_nodes(saved_view));
  EXPECT_EQ(loaded_edges(restored), loaded_edges(saved_view));
  EXPECT_EQ(restored.selected, saved_view.selected);
  EXPECT_EQ(restored.highlighted, saved_view.highlighted);
  ASSERT_TRUE(restored.layout.has_value());
  // Exact float equality: a coordinate that lost precision in the decimal text would fail here.
  EXPECT_EQ(restored.layout->points, saved_view.layout->points);
  EXPECT_EQ(restored.layout->meta.kernel_requested, visual::LayoutKernel::Auto);
  EXPECT_EQ(restored.layout->meta.kernel_chosen, visual::LayoutKernel::Geo);
  EXPECT_EQ(restored.layout->meta.seed_slot, saved_view.layout->meta.seed_slot);
  EXPECT_EQ(restored.calculations, saved_view.calculations);
  EXPECT_EQ(restored.derived, saved_view.derived);
}

// Gives each instance a readable suffix, such as "/Disk". Names must be unique and in the order of
// Storage.
std::string storage_name(const ::testing::TestParamInfo<Storage>& info) {
  const char* names[] = {"Memory", "Mapped", "Disk", "File"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllStorage, BookmarkRoundTrip,
                         ::testing::Values(Storage::Memory, Storage::Mapped, Storage::Disk,
                                           Storage::File),
                         storage_name);

}  // namespace
}  // namespace bookmark_round_trip_tests
}  // namespace tarnel::server
