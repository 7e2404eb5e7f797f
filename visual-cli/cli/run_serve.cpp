#include "visual-cli/cli/run_serve.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "visual-cli/assets/embedded_asset.h"
#include "visual-cli/cli/browser_open.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/server_runtime.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/session/launch_info.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server::cli {

namespace {

// The actions of SIGINT and SIGTERM as they were before serving, put back on destruction: the
// runtime's signal handling leaves the default actions behind, which would take Ctrl-C away from
// an embedding interpreter.
class ServeSignalActions {
 public:
  ServeSignalActions() {
    saved_int_ = ::sigaction(SIGINT, nullptr, &int_action_) == 0;
    saved_term_ = ::sigaction(SIGTERM, nullptr, &term_action_) == 0;
  }
  ServeSignalActions(const ServeSignalActions&) = delete;
  ServeSignalActions& operator=(const ServeSignalActions&) = delete;
  ~ServeSignalActions() {
    if (saved_int_) ::sigaction(SIGINT, &int_action_, nullptr);
    if (saved_term_) ::sigaction(SIGTERM, &term_action_, nullptr);
  }

 private:
  struct sigaction int_action_ {};
  struct sigaction term_action_ {};
  bool saved_int_ = false;
  bool saved_term_ = false;
};

std::string serve_core_error(const visual::CoreError& error) {
  return visual::core_error_display(error);
}

}  // namespace

std::expected<void, std::string> run_serve(const Cli& cli) {
  const std::string& path = *cli.file;
  // Opened the one way the Python module opens a path: captured, loaded from the canonical path,
  // verified unchanged, so that the session never stands for bytes other than those it loaded.
  auto session = visual::session_open_path(path, cli.max_load_mb, cli.query_timeout_secs);
  if (!session) return std::unexpected(serve_core_error(session.error()));
  auto info = visual::session_build_info(**session);
  if (!info) return std::unexpected(serve_core_error(info.error()));

  fmt::print(stderr, "tarnel-visual: {} node types, {} nodes, {} edges; detail tier \"{}\"\n",
             info->stats.node_type_count, info->stats.node_count, info->stats.edge_count,
             visual::detail_tier_name(info->tier));
  // The time-out as the queries meet it: the value given, or none at all (0, or past what the
  // clock holds), never a smaller number.
  const visual::QueryTimeout timeout = (*session)->query_timeout();
  const std::string timeout_text =
      visual::query_deadline(engine::Deadline::Clock::now(), timeout).is_none()
          ? std::string("no query timeout")
          : fmt::format("{}s query timeout", timeout.secs);
  fmt::print(stderr, "tarnel-visual: response bound {} nodes/expansion, {} rows/query, {}\n",
             info->max_expansion_nodes, info->max_query_rows, timeout_text);
  fmt::print(stderr, "tarnel-visual: {} embedded frontend asset(s)\n",
             embedded_asset_table().size());
  std::fflush(stderr);

  // The launch line is JSON: a path that is not UTF-8 shows there with U+FFFD.
  auto bound = bind_server(std::move(*session), cli.port, engine::lossy_utf8(path));
  if (!bound) return std::unexpected(bound.error().message());
  const std::string url = bound->url;

  // Declared before the runtime, so the actions are put back after the runtime's signal handling
  // is gone.
  const ServeSignalActions signal_actions;
  auto runtime = runtime_new();
  if (!runtime) return std::unexpected(runtime.error());
  auto sigterm = listen_for_sigterm(**runtime);

  const visual::LaunchInfo launch{bound->url, bound->port, bound->pid, bound->graph, bound->mcp};
  auto line = visual::launch_info_json(launch);
  if (!line) return std::unexpected(serve_core_error(line.error()));
  fmt::print(stdout, "{}\n", *line);
  if (std::fflush(stdout) != 0) {
    return std::unexpected(std::system_category().message(errno));
  }

  // An opener that starts and then fails is reported from its watcher while serving goes on;
  // once serving has ended there is no page left to visit, and nothing is said.
  auto serving = std::make_shared<std::atomic<bool>>(true);
  if (!cli.no_open) {
    const auto report = [url](const std::string& why) {
      fmt::print(stderr, "tarnel-visual: could not open a browser ({}); visit {}\n", why, url);
      std::fflush(stderr);
    };
    auto opened = browser_open(url, [report, serving](const std::string& why) {
      if (serving->load()) report(why);
    });
    if (!opened) report(opened.error());
  }

  std::vector<RouteBinding> routes = serve_routes(bound->state);
  auto served =
      serve_until_shutdown(**runtime, std::move(*bound), std::move(routes), std::move(sigterm));
  serving->store(false);
  runtime->reset();
  if (!served) return std::unexpected(served.error().message());
  return {};
}

}  // namespace tarnel::server::cli
