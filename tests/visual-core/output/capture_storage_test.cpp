// The capture reads the source graph through the engine's readers of every storage kind: the same
// small graph in memory, mapped and on disk gives the same captured graph, and the disk graph's
// edits, deletions and typeless nodes read as the readers report them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/storage_mode.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/output/output_fixture.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::visual {
namespace capture_storage_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)

// Nodes 0..3 Person a, b, c, d (ids 10..13, ages 30..33) and 4 a Tag without id, title or
// properties (on disk: a type without a column store). Relations 0: a -> b, 1: a -> c, 2: a -> d
// (KNOWS) and 3: b -> the tag (TAGGED).
const char* const kTitles[] = {"a", "b", "c", "d"};

// Push order fixes the node and relation ids that the tests name, so new entries belong at the
// end.
fixtures::ContainerDescription container() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 4; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(10 + i),
                                              Value::string(kTitles[i]),
                                              "Person",
                                              {{"age", Value::int64(30 + i)}}});
  }
  g.nodes.push_back(fixtures::ContainerNode{Value::null(), Value::null(), "Tag", {}});
  for (std::uint32_t target : {1u, 2u, 3u}) g.edges.push_back(edge_of(0, target, "KNOWS"));
  g.edges.push_back(edge_of(1, 4, "TAGGED"));
  return g;
}

// Writes the graph of container() as a directory and opens it from there. Both descriptions must
// stay equal, because the parameterized test expects the same results from each. Returns null
// after a recorded failure; callers have to check before they use the session.
std::shared_ptr<Session> disk_session(const fixtures::FixtureDir& dir) {
  fixtures::SegmentBuilder columns;
  // Only Person gets columns. Tag has no column data at all, which is why node 4 reads back with a
  // null id and title.
  columns.type("Person", 4)
      .int_ids({10, 11, 12, 13})
      .titles({"a", "b", "c", "d"})
      .int_property("age", {30, 31, 32, 33});
  fixtures::DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"Person"}, {"Person"}, {"Tag"}};
  g.edges = {{0, 1, "KNOWS"}, {0, 2, "KNOWS"}, {0, 3, "KNOWS"}, {1, 4, "TAGGED"}};
  g.rows_per_type = true;
  // The name age occurs in the column data only, not in g.nodes or g.edges, so it is supplied
  // separately.
  g.extra_names = {"age"};
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto graph = engine::open_graph_path(root.string(), {});
  // ASSERT_ macros return without a value and so cannot be used in a function that returns a
  // session; the failure is recorded here and the early return follows.
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  if (!graph) return nullptr;
  auto session = session_from_graph(*graph, "disk", 60);
  EXPECT_TRUE(session.has_value());
  return session ? *session : nullptr;
}

// Gives write access to the disk graph behind a session, so that a test can edit it in place.
// std::get throws if the session's backend is of another kind, so use it with disk_session only.
engine::DiskGraph& disk_of(const Session& session) {
  return *std::get<std::unique_ptr<engine::DiskGraph>>(session.store()->backend.handle);
}

// Reads from the captured graph, so position is a place in the capture and not a source node id.
// Id and title come from the node record, other names from the property lookup. A missing property
// reads as null, and so does an unresolved node, but that one also records a failure.
Value captured_field(const CapturedOutput& output, std::uint32_t position, std::string_view name) {
  const auto view = engine::storage_resolve_node(output.graph->backend, position);
  EXPECT_TRUE(view.has_value());
  if (!view) return Value::null();
  if (name == "id") return view->record->id();
  if (name == "title") return view->record->title();
  const auto value = engine::backend_node_property_value(output.graph->backend, position,
                                                         engine::InternedKey::of(name));
  return value ? *value : Value::null();
}

// A node without a type gives a readable marker instead of an access to an empty result.
std::string captured_type(const CapturedOutput& output, std::uint32_t position) {
  const auto type = engine::backend_node_type(output.graph->backend, position);
  return type ? std::string(output.graph->interner.resolve(*type).value()) : "(none)";
}

// SetUp uses the enumerator's number as an index into its table of expected modes, so the order
// here must match that table.
enum class Storage { Memory, Mapped, Disk };

class CaptureStorage : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case Storage::Memory:
        session_ = open_graph(container(), engine::StorageMode::Memory);
        break;
      case Storage::Mapped:
        session_ = open_graph(container(), engine::StorageMode::Mapped);
        break;
      case Storage::Disk:
        session_ = disk_session(dir_);
        break;
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies can dereference
    // session_ without a check of their own.
    ASSERT_NE(session_, nullptr);
    const engine::StorageMode expected[] = {engine::StorageMode::Memory,
                                            engine::StorageMode::Mapped, engine::StorageMode::Disk};
    // Without this check a session opened in the wrong mode would pass while it merely repeated
    // another kind's run.
    ASSERT_EQ(engine::current_storage_mode(*session_->store()),
              expected[static_cast<int>(GetParam())]);
    load(*session_, {0, 1, 2, 3, 4});
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlives the session
  // opened from it.
  fixtures::FixtureDir dir_;
  std::shared_ptr<Session> session_;
};

// All five nodes are loaded, so captured position i is also source node i and can index kTitles,
// the ids 10 + i and the ages 30 + i.
TEST_P(CaptureStorage, CopiesEveryNodeAndRelationNewestFirst) {
  const CapturedOutput output = capture(*session_, OutputScope::LoadedInduced);
  // a's relations a -> d, a -> c, a -> b, then b's.
  EXPECT_EQ(output.edge_ids, (std::vector<std::uint32_t>{2, 1, 0, 3}));
  for (std::uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(captured_type(output, i), "Person");
    EXPECT_TRUE(engine::value_eq(captured_field(output, i, "id"), Value::int64(10 + i)));
    EXPECT_TRUE(engine::value_eq(captured_field(output, i, "title"), Value::string(kTitles[i])));
    EXPECT_TRUE(engine::value_eq(captured_field(output, i, "age"), Value::int64(30 + i)));
  }
  // The tag has neither id nor title, and the scene names it by type and index.
  EXPECT_EQ(captured_type(output, 4), "Tag");
  EXPECT_TRUE(captured_field(output, 4, "id").is_null());
  EXPECT_TRUE(captured_field(output, 4, "title").is_null());
  EXPECT_EQ(output.scene.nodes[4].title, "Tag 4");
  ASSERT_EQ(output.scene.links.size(), 4u);
  // The first captured relation is number 2, a -> d, so the first link joins positions 0 and 3.
  EXPECT_EQ(output.scene.links[0], (SceneLink{0, 3, 0.5}));
  // Memory and mapped runs have no disk graph and skip this. On disk, the capture must have closed
  // each read scope it opened.
  if (const auto* disk = engine::backend_disk_graph(session_->store()->backend)) {
    EXPECT_EQ(disk->arena->open_scope_count(), 0u) << "the read scope outlived the capture";
  }
}

// TEST_P bodies run only through an instantiation, so a storage kind missing from this list would
// go untested.
INSTANTIATE_TEST_SUITE_P(Kinds, CaptureStorage,
                         ::testing::Values(Storage::Memory, Storage::Mapped, Storage::Disk));

TEST(CaptureDiskStorage, AnEditedNodeReadsItsOverride) {
  fixtures::FixtureDir dir;
  auto session = disk_session(dir);
  ASSERT_NE(session, nullptr);
  load(*session, {0, 1});
  engine::DiskGraph& disk = disk_of(*session);
  // The override starts as a copy of b's own slot and changes only the row, so the type stays
  // Person and row 3 is looked up in the same columns. Id 13, title d and age 33 must then all
  // come from that row.
  engine::NodeSlot edited = engine::disk_node_slot(disk, 1);
  edited.row = 3;  // b now reads d's row
  disk.node_slot_overrides[1] = edited;
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  EXPECT_TRUE(engine::value_eq(captured_field(output, 1, "id"), Value::int64(13)));
  EXPECT_TRUE(engine::value_eq(captured_field(output, 1, "title"), Value::string("d")));
  EXPECT_TRUE(engine::value_eq(captured_field(output, 1, "age"), Value::int64(33)));
}

TEST(CaptureDiskStorage, ADeletedRelationHasNoEndpoints) {
  fixtures::FixtureDir dir;
  auto session = disk_session(dir);
  ASSERT_NE(session, nullptr);
  load(*session, {0, 1, 2, 3});
  // The view gets its own record of relation 1, a -> c, and marks it visible, so the Visible scope
  // still names the relation after its deletion below.
  install(*session, [&](SharedView& view) {
    view.slots.edges.push_back(ViewEdge{1, change_fixture::node_slot(view, 0),
                                        change_fixture::node_slot(view, 2), "KNOWS", false});
    view.subset.visible_edge_ids = {1};
  });
  disk_of(*session).deleted_edges.insert(1);
  // Found from its source it is not there; named by the view it is refused.
  EXPECT_EQ(capture(*session, OutputScope::LoadedInduced).edge_ids,
            (std::vector<std::uint32_t>{2, 0}));
  EXPECT_EQ(refusal(*session, OutputScope::Visible), "captured relation is absent from the source");
}

}  // namespace
}  // namespace capture_storage_tests
}  // namespace tarnel::visual
