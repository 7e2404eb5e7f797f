// Serves a fixture graph the way the command line will, for the suites that drive a real server
// from outside the process (node, browser, Python): writes the graph, opens its session, binds
// 127.0.0.1 on a port the system chooses, prints the launch line as one JSON line on standard
// output, and serves until Ctrl-C or SIGTERM.
//
//   server_launcher [--graph NAME] [--port N]
//   NAME: small|small-dir|wide|flow|captions|many-types|crowd|packages|details|documents
//
// The graph is written to a private temporary directory that is removed when serving ends.
// This is the one home of the graphs that out-of-process suites serve; a suite that wants a real
// graph uses `package_graph OUT --limit N` instead.

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/server/detail_graph.h"
#include "tests/visual-cli/server/document_graph.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-core/model/core_error.h"
#include "visual-core/session/launch_info.h"
#include "visual-core/session/session_open.h"

namespace {

int usage() {
  fmt::print(
      stderr,
      "usage: server_launcher "
      "[--graph small|small-dir|wide|flow|captions|many-types|crowd|packages|details|documents] "
      "[--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnel;
  std::string graph_name = "small";
  std::uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--graph" && i + 1 < argc) {
      graph_name = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return usage();
    }
  }

  const fixtures::FixtureDir dir;
  std::filesystem::path graph;
  if (graph_name == "small") {
    graph = dir.write("small.trn", server::fixture_graphs::small_graph_file());
  } else if (graph_name == "wide") {
    graph = dir.write("wide.trn", server::fixture_graphs::wide_graph_file());
  } else if (graph_name == "flow") {
    graph = dir.write("flow.trn", server::fixture_graphs::flow_graph_file());
  } else if (graph_name == "captions") {
    graph = dir.write("captions.trn", server::fixture_graphs::caption_graph_file());
  } else if (graph_name == "many-types") {
    graph = dir.write("many-types.trn", server::fixture_graphs::many_types_graph_file(5001));
  } else if (graph_name == "crowd") {
    graph = dir.write("crowd.trn", server::fixture_graphs::crowd_graph_file(6000));
  } else if (graph_name == "packages") {
    graph = dir.write("packages.trn", server::fixture_graphs::packages_graph_file(120));
  } else if (graph_name == "details") {
    graph = dir.write("details.trn", server::fixture_graphs::detail_graph_file());
  } else if (graph_name == "documents") {
    graph = dir.write("documents.trn", server::fixture_graphs::document_graph_file());
  } else if (graph_name == "small-dir") {
    graph = server::fixture_graphs::write_small_graph_dir(dir.path() / "small");
  } else {
    return usage();
  }

  auto session = visual::session_open_path(graph.string(), std::nullopt, 30);
  if (!session) {
    fmt::print(stderr, "tarnel-visual: {}\n", visual::core_error_display(session.error()));
    return 1;
  }
  auto bound = server::bind_server(std::move(*session), port, graph.string());
  if (!bound) {
    fmt::print(stderr, "tarnel-visual: could not bind 127.0.0.1:{}: {}\n", port,
               bound.error().message());
    return 1;
  }
  auto runtime = server::runtime_new();
  if (!runtime) {
    fmt::print(stderr, "tarnel-visual: could not build the server runtime: {}\n", runtime.error());
    return 1;
  }
  auto sigterm = server::listen_for_sigterm(**runtime);
  const visual::LaunchInfo info{bound->url, bound->port, bound->pid, bound->graph, bound->mcp};
  const auto line = visual::launch_info_json(info);
  if (!line) return 1;
  fmt::print("{}\n", *line);
  std::fflush(stdout);
  auto routes = server::cli::serve_routes(bound->state);
  const auto served = server::serve_until_shutdown(**runtime, std::move(*bound), std::move(routes),
                                                   std::move(sigterm));
  if (!served) {
    fmt::print(stderr, "tarnel-visual: {}\n", served.error().message());
    return 1;
  }
  return 0;
}
