// The body of a server thread of its own: it reports exactly once, success only once its listener
// is registered with the runtime it built, and a listener that cannot be registered as a failure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <expected>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/raw_http.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/serve.h"
#include "visual-cli/server/shutdown_signal.h"

namespace tarnel::server {
namespace serve_own_runtime_test {

using raw_http::Connection;
using raw_http::request_text;
using Report = std::expected<void, std::string>;

TEST(ServeOnOwnRuntime, ReportsAListenerThatCannotBeRegisteredAndNeverSuccess) {
  auto bound = bind_server(fixture_graphs::bare_session(), 0, "small.trn");
  ASSERT_TRUE(bound.has_value());
  // The descriptor is closed before the thread body sees it: bound, then gone.
  const int fd = bound->listener.release();
  ASSERT_EQ(::close(fd), 0);
  bound->listener = ListeningSocket(fd);
  auto routes = cli::serve_routes(bound->state);

  std::vector<Report> reports;
  serve_on_own_runtime(std::move(*bound), std::move(routes), ShutdownSignal(),
                       [&reports](Report report) { reports.push_back(std::move(report)); });
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_FALSE(reports[0].has_value());
  // The system's text: which one depends on what the runtime's own descriptors took the freed
  // number for.
  EXPECT_FALSE(reports[0].error().empty());
}

TEST(ServeOnOwnRuntime, ReportsSuccessOnceServingAndEndsOnTheSignal) {
  auto bound = bind_server(fixture_graphs::bare_session(), 0, "small.trn");
  ASSERT_TRUE(bound.has_value());
  const std::uint16_t port = bound->port;
  auto routes = cli::serve_routes(bound->state);
  ShutdownSignal shutdown;
  std::promise<Report> first;
  int reports = 0;
  std::thread serving([&, bound = std::move(*bound), routes = std::move(routes)]() mutable {
    serve_on_own_runtime(std::move(bound), std::move(routes), shutdown, [&](Report report) {
      if (reports++ == 0) first.set_value(std::move(report));
    });
  });
  const Report report = first.get_future().get();
  EXPECT_TRUE(report.has_value());
  {
    Connection connection(port);
    ASSERT_TRUE(connection.connected());
    const auto reply =
        connection.exchange(request_text("GET", "/", {"Host: 127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200u);
  }
  shutdown.fire();
  serving.join();
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(Connection(port).connected());
}

}  // namespace serve_own_runtime_test
}  // namespace tarnel::server
