// Many threads read one directory graph at once through every read a scan makes (node types,
// columns, ids and titles, views, retained records, edge cursors over the stored arrays and the
// edges added since opening, edge properties stored and added, copied and borrowed) and each sees
// exactly what one thread alone sees. Also run under the thread sanitizer.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/disk_inserts.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::engine {
namespace disk_concurrent_reads_tests {
namespace {

constexpr std::uint32_t kPackages = 1'500;
constexpr std::uint32_t kSections = 12;

// Packages 0..1499 (every seventh without a size, every eleventh without a section name),
// sections 1500..1511; each package depends on the next three packages (a kind on each edge, a
// missing kind on every fifth) and sits in one section.
std::shared_ptr<DirGraph> write_and_open(const fixtures::FixtureDir& dir) {
  std::vector<std::optional<std::int64_t>> ids;
  std::vector<std::optional<std::string>> titles;
  std::vector<std::optional<std::int64_t>> sizes;
  std::vector<std::optional<std::string>> sections;
  fixtures::DirGraphFixture g;
  g.rows_per_type = true;
  g.extra_names = {"size", "section", "kind"};
  for (std::uint32_t p = 0; p < kPackages; ++p) {
    g.nodes.push_back({"Package"});
    ids.emplace_back(p);
    titles.emplace_back("pkg" + std::to_string(p));
    sizes.push_back(p % 7 == 0 ? std::nullopt : std::optional<std::int64_t>(p * 13 % 1000));
    sections.push_back(p % 11 == 0 ? std::nullopt
                                   : std::optional<std::string>("s" + std::to_string(p % 9)));
  }
  for (std::uint32_t s = 0; s < kSections; ++s) g.nodes.push_back({"Section"});
  for (std::uint32_t p = 0; p < kPackages; ++p) {
    for (std::uint32_t d = 1; d <= 3; ++d) {
      fixtures::DirGraphFixture::Edge edge{p, (p + d) % kPackages, "DEPENDS_ON"};
      if ((p + d) % 5 != 0) {
        edge.properties = {{"kind", Value::string(d == 1 ? "Depends" : "Pre-Depends")}};
      }
      g.edges.push_back(std::move(edge));
    }
    g.edges.push_back({p, kPackages + p % kSections, "IN_SECTION"});
  }
  fixtures::SegmentBuilder columns;
  columns.type("Package", kPackages)
      .int_ids(ids)
      .titles(titles)
      .int_property("size", sizes)
      .string_property("section", sections);
  g.extra_files["columns.bin"] = columns.file();
  g.extra_files["columns_meta.json"] = fixtures::columns_meta_json(columns.metas());
  const auto root = fixtures::write_dir_graph(dir.path() / "graph", g);
  auto opened = open_graph_path(root.string(), {});
  EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
  return opened ? *opened : nullptr;
}

// Edges added after opening: they live in the overflow lists and the property overrides.
void add_edges(DirGraph& graph) {
  auto& disk = std::get<std::unique_ptr<DiskGraph>>(resolve_mut(graph.backend).handle);
  const std::uint64_t depends = InternedKey::of("DEPENDS_ON").value();
  for (std::uint32_t p = 0; p < kPackages; p += 50) {
    DiskEdgeData data;
    data.connection_type = depends;
    data.properties.emplace_back(InternedKey::of("kind"), Value::string("Added"));
    auto added = disk_insert_edge(*disk, p, (p + 100) % kPackages, std::move(data));
    ASSERT_TRUE(added.has_value()) << added.error().message;
  }
}

std::string shown(const Value& v) {
  switch (v.kind()) {
    case ValueKind::String:
      return '"' + std::string(v.as_string()) + '"';
    case ValueKind::Int64:
      return std::to_string(v.as_int64());
    case ValueKind::Null:
      return "null";
    default:
      return "kind" + std::to_string(static_cast<int>(v.kind()));
  }
}

std::string shown(const std::optional<Value>& v) { return v ? shown(*v) : "-"; }

// One pass over every node and edge, as text; `start` rotates the node order so that threads
// meet different nodes at the same time.
std::string read_everything(const DirGraph& graph, std::uint32_t start) {
  const GraphBackend& backend = graph.backend;
  const InternedKey size = InternedKey::of("size");
  const InternedKey section = InternedKey::of("section");
  const InternedKey kind = InternedKey::of("kind");
  const auto bound = static_cast<std::uint32_t>(backend_node_bound(backend));
  std::vector<std::string> per_node(bound);
  NodeRecord scratch;
  for (std::uint32_t i = 0; i < bound; ++i) {
    const std::uint32_t node = (start + i) % bound;
    const auto scope = arena_begin_read(backend);
    std::string& out = per_node[node];
    const auto type = backend_node_type(backend, node);
    out += std::to_string(type ? type->value() : 0) + ' ';
    out += shown(backend_node_id_value(backend, node)) + ' ';
    out += shown(backend_node_title_value(backend, node)) + ' ';
    out += shown(backend_node_property_value(backend, node, size)) + ' ';
    if (const auto view = storage_view_node(backend, node, scratch); view && view->store) {
      const ValueLookup cell = column_store_get(*view->store, view->row, section);
      out += cell.get() ? shown(*cell.get()) : "-";
    }
    if (const NodeRecord* record = backend_node_slot(backend, node)) {
      out += " row " + std::to_string(record->row().value_or(0));
    }
    for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
      NodeEdgeCursor cursor = storage_edges_directed_iter(backend, node, dir, std::nullopt);
      while (const auto step = cursor.next()) {
        const std::uint32_t edge = step->edge.edge;
        out += " e" + std::to_string(edge) + ':' + std::to_string(step->edge.source) + '>' +
               std::to_string(step->edge.target) + ' ' +
               shown(backend_edge_property(backend, edge, kind));
        const Value* borrowed = backend_edge_property_borrowed(backend, edge, kind);
        out += '|' + (borrowed != nullptr ? shown(*borrowed) : std::string("-"));
        if (const EdgeRecord* record = backend_edge_record(backend, edge)) {
          out += '/' + std::to_string(record->properties.size());
        }
      }
    }
  }
  std::string all;
  for (const std::string& line : per_node) all += line + '\n';
  return all;
}

TEST(DiskConcurrentReads, EveryThreadSeesWhatOneThreadSees) {
  fixtures::FixtureDir dir;
  const auto graph = write_and_open(dir);
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(backend_disk_graph(graph->backend), nullptr);
  add_edges(*graph);
  const std::string expected = read_everything(*graph, 0);
  // The pass reads what was written: columns, missing cells, stored and added edges.
  ASSERT_NE(expected.find("\"pkg7\""), std::string::npos);
  ASSERT_NE(expected.find("\"Pre-Depends\""), std::string::npos);
  ASSERT_NE(expected.find("\"Added\""), std::string::npos);
  ASSERT_NE(expected.find("\"s4\""), std::string::npos);

  constexpr std::uint32_t kThreads = 8;
  std::vector<std::string> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { seen[t] = read_everything(*graph, t * 191); });
  }
  for (auto& thread : threads) thread.join();
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(seen[t], expected);
  }
  const DiskGraph* disk = backend_disk_graph(graph->backend);
  EXPECT_EQ(disk->arena->open_scope_count(), 0u);
  EXPECT_EQ(disk->arena->retained_node_count(), 0u);
}

}  // namespace
}  // namespace disk_concurrent_reads_tests
}  // namespace tarnel::engine
