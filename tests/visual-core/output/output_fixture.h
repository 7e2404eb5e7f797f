#pragma once
// Sessions and helpers shared by the output tests: graphs written through the container writer
// and opened in the storage kind asked for, views built by the session's own requests (or, where a
// view is too large to load, by installing an edited view as the next revision), and requests
// stamped with the view's current state.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/storage_mode.h"
#include "engine/graph/io/open_graph.h"
#include "tests/visual-core/change/change_fixture.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/output/export.h"
#include "visual-core/output/output_capture.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual::output_fixture {

using change_fixture::handle_of;
using change_fixture::install;
using change_fixture::live_view;
using change_fixture::run;
using engine::Value;
using Props = std::vector<std::pair<std::string, Value>>;

inline constexpr ExportFormat kExportFormats[] = {ExportFormat::Graphml, ExportFormat::Gexf,
                                                  ExportFormat::Csv, ExportFormat::CsvEdges,
                                                  ExportFormat::Json};

inline fixtures::ContainerNode node_of(std::string type, std::string title, Props props = {}) {
  return fixtures::ContainerNode{Value::string(title), Value::string(title), std::move(type),
                                 std::move(props)};
}

inline fixtures::ContainerEdge edge_of(std::uint32_t source, std::uint32_t target, std::string type,
                                       Props props = {}) {
  return fixtures::ContainerEdge{source, target, std::move(type), std::move(props)};
}

inline std::shared_ptr<Session> open_graph(const fixtures::ContainerDescription& g,
                                           engine::StorageMode mode = engine::StorageMode::Memory) {
  engine::LoadOptions options;
  options.storage_mode = mode;
  const std::string bytes = fixtures::write_container(g);
  auto graph = engine::open_graph_bytes(fixtures::byte_span(bytes), options);
  EXPECT_TRUE(graph.has_value()) << (graph ? "" : graph.error().message);
  if (!graph) return nullptr;
  auto session = session_from_graph(*graph, "people.trn", 60);
  EXPECT_TRUE(session.has_value());
  return session ? *session : nullptr;
}

// Loads the nodes through the session's own request.
inline void load(Session& session, const std::vector<std::uint32_t>& nodes) {
  LoadNodesRequest request;
  for (const std::uint32_t node : nodes) request.handles.push_back(handle_of(session, node));
  run(session, std::move(request));
}

// Gives each node a slot and makes all of them and the given retained relations visible, as the
// next revision, without the load's bounds (for views larger than a load admits).
inline void install_loaded(Session& session, const std::vector<std::uint32_t>& nodes,
                           const std::vector<std::uint32_t>& visible_edges = {}) {
  install(session, [&](SharedView& view) {
    for (const std::uint32_t node : nodes) {
      ASSERT_TRUE(slot_for_node(view.slots, node, "Person", "").has_value());
      view.subset.visible_nodes.push_back(handle_of(session, node));
    }
    view.subset.visible_edge_ids = visible_edges;
  });
}

inline CaptureOutputRequest request_of(const Session& session, OutputScope scope) {
  const SharedView view = live_view(session);
  return CaptureOutputRequest{scope, revision_stamp_new(session.generation(), view.revision),
                              std::to_string(view.subset_revision)};
}

inline CapturedOutput capture(const Session& session, OutputScope scope) {
  auto captured = output_capture_view(session, request_of(session, scope));
  EXPECT_TRUE(captured.has_value()) << (captured ? "" : core_error_display(captured.error()));
  return captured ? std::move(*captured) : CapturedOutput{};
}

inline std::string refusal(const Session& session, const CaptureOutputRequest& request) {
  auto captured = output_capture_view(session, request);
  EXPECT_FALSE(captured.has_value());
  return captured ? std::string("(captured)") : core_error_display(captured.error());
}

inline std::string refusal(const Session& session, OutputScope scope) {
  return refusal(session, request_of(session, scope));
}

}  // namespace tarnel::visual::output_fixture
