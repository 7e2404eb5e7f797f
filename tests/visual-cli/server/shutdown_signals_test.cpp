// The command line's way of stopping: the test launcher serves until Ctrl-C or SIGTERM.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/visual-cli/server/raw_http.h"

namespace tarnel::server {
namespace shutdown_signals_test {
namespace {

// The launcher is built beside this test executable.
std::string launcher_path() {
  // The link names the running test executable itself, so the launcher is found whatever the
  // working directory is.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "server_launcher")
      .string();
}

// Reads until `stop` is found (or the end); returns what was read.
std::string read_until(int fd, std::string_view stop) {
  std::string text;
  char chunk[512];
  // The whole text is searched after each read, so a `stop` split between two chunks is still
  // found. Anything behind it in the same chunk is returned too.
  while (text.find(stop) == std::string::npos) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// A pid of -1 or a port of 0 means the launch failed. The caller reaps the process and closes
// `out` and `err`, the read ends of its two pipes.
struct Launched {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::uint16_t port = 0;
  std::string line;
};

Launched launch() {
  Launched launched;
  int out[2];
  int err[2];
  // Close-on-exec keeps the four pipe ends out of the launcher, which gets just the copies that
  // dup2 makes at 1 and 2. A write end left open elsewhere would keep a read to the end from
  // finishing.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return launched;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string path = launcher_path();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const int spawned = posix_spawn(&launched.pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  launched.out = out[0];
  launched.err = err[0];
  if (spawned != 0) {
    launched.pid = -1;
    return launched;
  }
  launched.line = read_until(launched.out, "\n");
  const std::size_t at = launched.line.find("\"port\":");
  if (at != std::string::npos) {
    // `"port":` is seven characters long, and stoul stops at the first non-digit: `"port":8080,`
    // gives 8080.
    launched.port = static_cast<std::uint16_t>(std::stoul(launched.line.substr(at + 7)));
  }
  return launched;
}

TEST(ShutdownSignals, EitherSignalStopsServingWithOneLine) {
  struct Case {
    const char* name;
    std::vector<int> signals;
  };
  const Case cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"Ctrl-C", {SIGINT}},
      {"both", {SIGTERM, SIGINT}},
      {"Ctrl-C twice", {SIGINT, SIGINT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launched server = launch();
    ASSERT_GT(server.pid, 0);
    ASSERT_NE(server.port, 0) << server.line;
    const std::string p = std::to_string(server.port);
    EXPECT_EQ(server.line.rfind("{\"url\":\"http://127.0.0.1:" + p + "/\",\"port\":" + p, 0), 0u)
        << server.line;
    EXPECT_NE(server.line.find("\"mcp\":\"http://127.0.0.1:" + p + "/mcp\""), std::string::npos);

    raw_http::Connection connection(server.port);
    const auto reply =
        connection.exchange(raw_http::request_text("GET", "/x.js", {"Host: localhost:" + p}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 404u);
    for (int signal : c.signals) ::kill(server.pid, signal);
    // The idle connection is closed while the server drains.
    EXPECT_TRUE(connection.closed_by_peer());
    int status = 0;
    ASSERT_EQ(::waitpid(server.pid, &status, 0), server.pid);
    // A process killed by the signal's default action does not count as exited, so this also shows
    // that the launcher handled the signal itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The byte 1 does not occur in the expected text, so the read runs to the end of the pipe and
    // a second line would show.
    EXPECT_EQ(read_until(server.err, "\x01"), "tarnel-visual: shutting down\n");
    EXPECT_EQ(read_until(server.out, "\x01"), "");
    ::close(server.out);
    ::close(server.err);
  }
}

}  // namespace
}  // namespace shutdown_signals_test
}  // namespace tarnel::server
