/*
 * Opens sessions from a file, a disk graph directory, a byte buffer and an already loaded graph,
 * and checks what each route leaves behind. A path gives the session a source identity, bytes give
 * it none, and a graph taken from another session is shared and not loaded again.
 * expect_fresh_view holds the checks on the view that the successful opens have in common, while
 * failed opens must return an error and no session.
 */
#include "visual-core/session/session_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/load_options.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "visual-core/session/session.h"
#include "visual-core/session/source_identity.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {
namespace session_open_tests {
namespace {

using engine::Value;
using fixtures::FixtureDir;
namespace fs = std::filesystem;

// Four nodes are written, but the opened session counts three nodes and two types, as the
// TarnelSkill node is left out of both. The expected numbers in the tests below rest on this.
std::string three_type_container() {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City", "TarnelSkill"}) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("x"), Value::string("X"), type, {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  return fixtures::write_container(g);
}

std::string shown(const CoreError& error) { return core_error_display(error); }

// The guard is held across the checks, so they describe one state. Type slots are numbered from 0
// and no node has a slot yet, hence next_slot equals the number of types. A failed ASSERT here
// leaves only this helper, and the calling test goes on.
void expect_fresh_view(const Session& session, std::size_t type_slots) {
  const auto guard = session_read_lock(session);
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(guard->view().revision, 0u);
  EXPECT_EQ(guard->view().slots.next_slot, type_slots);
  EXPECT_EQ(guard->view().slots.tombstone_count, 0u);
  EXPECT_EQ(session.meta_type_count(), type_slots);
}

TEST(SessionOpenPath, CapturesLoadsVerifiesAndCatalogues) {
  const fixtures::ScopedEnv env(engine::kMaxLoadMbVar, nullptr);
  const FixtureDir dir;
  const fs::path file = dir.write("graphs/g.trn", three_type_container());
  // Opening through a link makes the label differ from the canonical path, so a mix-up of the two
  // would show.
  fs::create_symlink(file, dir.path() / "link.trn");
  const std::string label = (dir.path() / "link.trn").string();
  const auto opened = session_open_path(label, std::nullopt, 30);
  ASSERT_TRUE(opened.has_value()) << shown(opened.error());
  // The first star opens the result, the second the pointer in it; the reference is good for as
  // long as opened lives.
  const Session& session = **opened;
  // The label is the caller's text; the identity names the resolved file.
  EXPECT_EQ(session.graph(), label);
  ASSERT_NE(session.source(), nullptr);
  EXPECT_EQ(session.source()->canonical_path, fs::canonical(file).string());
  EXPECT_EQ(session.source()->kind, SourceKind::File);
  EXPECT_TRUE(source_identity_verify(*session.source()).has_value());
  EXPECT_EQ(session.query_timeout(), (QueryTimeout{30, 0}));
  ASSERT_NE(session.store(), nullptr);
  ASSERT_NE(session.catalogue(), nullptr);
  const MetaGraphMeta& meta = session.catalogue()->meta;
  ASSERT_EQ(meta.nodes.size(), 2u);
  EXPECT_EQ(meta.nodes[0].name, "Person");
  EXPECT_EQ(meta.nodes[1].name, "City");
  // The first two figures are the three counted nodes and the single LIVES_IN edge.
  EXPECT_EQ(meta.stats, (MetaGraphStats{3, 1, 2, 1, 2}));
  expect_fresh_view(session, 2);
}

TEST(SessionOpenPath, OpensADiskGraphDirectory) {
  const FixtureDir dir;
  fixtures::DirGraphFixture disk;
  // Two nodes share the City type, so the session has three nodes but two type slots.
  disk.nodes = {{"Person"}, {"City"}, {"City"}};
  disk.edges = {{0, 1, "LIVES_IN"}};
  disk.generation = "gen_00000000000000000001";
  fixtures::write_dir_graph(dir.path() / "disk", disk);
  const auto opened = session_open_path((dir.path() / "disk").string(), std::nullopt, 1);
  ASSERT_TRUE(opened.has_value()) << shown(opened.error());
  ASSERT_NE((*opened)->source(), nullptr);
  EXPECT_EQ((*opened)->source()->kind, SourceKind::PublishedGeneration);
  EXPECT_EQ((*opened)->catalogue()->meta.stats.node_count, 3u);
  expect_fresh_view(**opened, 2);
}

TEST(SessionOpenPath, FailuresEndTheConstruction) {
  const FixtureDir dir;
  const fs::path broken = dir.write("broken.trn", "not a graph at all");
  fs::create_directories(dir.path() / "big" / "x");
  // 5000 bytes lie past the 4096 that the error names, so this open fails on the size of the
  // pointer file.
  dir.write("big/CURRENT", std::string(5000, 'x'));
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::uint64_t> max_load_mb;
    // Only the beginning is compared, because for the file that is no graph the test fixes nothing
    // after the load prefix.
    std::string expected_start;
  };
  // The path with the NUL is built with its length, 6; made from the bare literal it would end at
  // the NUL and be just "g", an ordinary missing file.
  const Case cases[] = {
      {"a missing path", (dir.path() / "absent.trn").string(), std::nullopt,
       "could not load graph: opening '" + (dir.path() / "absent.trn").string() +
           "': No such file or directory (os error 2)"},
      {"a NUL byte", std::string("g\0.trn", 6), std::nullopt,
       "could not load graph: file name contained an unexpected NUL byte"},
      {"an oversized CURRENT", (dir.path() / "big").string(), std::nullopt,
       "could not load graph: disk graph CURRENT pointer exceeds 4096 bytes"},
      {"a file that is no graph", broken.string(), std::nullopt, "could not load graph: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = session_open_path(c.path, c.max_load_mb, 30);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(shown(opened.error()).starts_with(c.expected_start)) << shown(opened.error());
  }
}

TEST(SessionOpenBytes, HasNoSourceIdentity) {
  const std::string bytes = three_type_container();
  const auto opened = session_open_bytes(fixtures::byte_span(bytes), "in memory", std::nullopt, 7);
  ASSERT_TRUE(opened.has_value()) << shown(opened.error());
  EXPECT_EQ((*opened)->graph(), "in memory");
  // Bytes have no file behind them, so source() is null here and its users have to test for that.
  EXPECT_EQ((*opened)->source(), nullptr);
  EXPECT_EQ((*opened)->query_timeout().secs, 7u);
  expect_fresh_view(**opened, 2);
  // The same bytes opened a moment ago without a limit, so the load limit of 0 is the one thing
  // that can refuse them.
  const auto refused = session_open_bytes(fixtures::byte_span(bytes), "tight", 0, 7);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), CoreErrorKind::Load);
}

TEST(SessionFromGraph, SessionsOfOneGraphHaveTheirOwnGenerations) {
  const std::string bytes = three_type_container();
  const auto first = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 1);
  ASSERT_TRUE(first.has_value());
  // Built from the store of the first session, with no bytes handed over again.
  const auto second = session_from_graph((*first)->store(), "g", 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE((*first)->generation(), (*second)->generation());
  // The stores are compared as pointers and must be one object; the catalogues on the next line
  // are dereferenced, so equal contents are enough.
  EXPECT_EQ((*first)->store(), (*second)->store());
  EXPECT_EQ(*(*first)->catalogue(), *(*second)->catalogue());
  // A generation begins with the process id and a dash.
  EXPECT_TRUE((*first)->generation().starts_with(std::to_string(::getpid()) + "-"));
}

}  // namespace
}  // namespace session_open_tests
}  // namespace tarnel::visual
