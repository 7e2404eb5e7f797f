// The serve form inside a process that has its own signal handling (as an embedding interpreter
// has): while it serves, SIGTERM stops it; once it returns, the process's own actions for SIGINT
// and SIGTERM are in force again.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <expected>
#include <future>
#include <string>
#include <thread>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "visual-cli/cli/cli.h"
#include "visual-cli/cli/run_serve.h"

namespace tarnel::server::cli {
namespace run_serve_test {
namespace {

std::atomic<int> own_handler_calls{0};

void own_handler(int) { own_handler_calls.fetch_add(1); }

bool own_action_installed(int signum) {
  struct sigaction current {};
  return ::sigaction(signum, nullptr, &current) == 0 && current.sa_handler == own_handler;
}

// Installs `own_handler` for SIGINT and SIGTERM, and puts the earlier actions back at the end.
class OwnSignalActions {
 public:
  OwnSignalActions() {
    struct sigaction action {};
    action.sa_handler = own_handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &int_before_);
    ::sigaction(SIGTERM, &action, &term_before_);
  }
  ~OwnSignalActions() {
    ::sigaction(SIGINT, &int_before_, nullptr);
    ::sigaction(SIGTERM, &term_before_, nullptr);
  }

 private:
  struct sigaction int_before_ {};
  struct sigaction term_before_ {};
};

TEST(RunServe, StopsOnSigtermAndPutsBackTheProcessSignalActions) {
  const fixtures::FixtureDir dir;
  const auto graph = dir.write("small.trn", fixture_graphs::small_graph_file());
  const OwnSignalActions actions;
  own_handler_calls = 0;

  Cli cli;
  cli.file = graph.string();
  cli.no_open = true;
  auto served = std::async(std::launch::async, [&cli] { return run_serve(cli); });

  // Serving has begun once the runtime has taken SIGTERM over from the process's own action.
  bool taken_over = false;
  for (int i = 0; i < 6000 && !taken_over; ++i) {
    taken_over = !own_action_installed(SIGTERM);
    if (!taken_over) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(taken_over);
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);

  ASSERT_EQ(served.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  const auto outcome = served.get();
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error());
  EXPECT_TRUE(own_action_installed(SIGINT));
  EXPECT_TRUE(own_action_installed(SIGTERM));
  EXPECT_EQ(own_handler_calls.load(), 0);
}

TEST(RunServe, LoadFailureIsOneLineAndLeavesTheSignalActionsAlone) {
  const fixtures::FixtureDir dir;
  const OwnSignalActions actions;
  Cli cli;
  cli.file = (dir.path() / "missing.trn").string();
  cli.no_open = true;
  const auto outcome = run_serve(cli);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("could not load graph: ")) << outcome.error();
  EXPECT_EQ(outcome.error().find('\n'), std::string::npos);
  EXPECT_TRUE(own_action_installed(SIGINT));
  EXPECT_TRUE(own_action_installed(SIGTERM));
}

}  // namespace
}  // namespace run_serve_test
}  // namespace tarnel::server::cli
