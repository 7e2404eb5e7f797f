#include "visual-cli/cli/browser_open.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/base/debug_text.h"

extern char** environ;

namespace tarnel::server::cli {

namespace {

constexpr char kBrowserOpener[] = "xdg-open";
// How much of the opener's standard error is kept: its last line is all that is reported.
constexpr std::size_t kOpenerTextKept = 4096;
constexpr auto kOpenerPollSlice = std::chrono::milliseconds(50);

std::string browser_open_error_text(int error) { return std::system_category().message(error); }

// The last non-empty line of `text`, on one line, as valid UTF-8.
std::string opener_last_line(std::string_view text) {
  const auto blank = [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const auto start = text.find_last_of("\r\n");
  if (start != std::string_view::npos) text.remove_prefix(start + 1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  std::string line = engine::lossy_utf8(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return line;
}

std::string opener_failure_text(int status, std::string_view text) {
  std::string line = opener_last_line(text);
  if (!line.empty()) return line;
  if (WIFSIGNALED(status)) {
    return fmt::format("{} was ended by signal {}", kBrowserOpener, WTERMSIG(status));
  }
  return fmt::format("{} exited with status {}", kBrowserOpener, WEXITSTATUS(status));
}

// Watches one started opener until it is reaped and its pipe is closed by every holder; see the
// header for what is reported. The pipe can close before the opener is reaped (it closed its
// standard error, or it is ending): the opener is then polled until the window ends.
void watch_opener(pid_t child, int pipe_fd, std::function<void(const std::string&)> on_failure) {
  const auto deadline = std::chrono::steady_clock::now() + kBrowserOpenerWatch;
  std::string text;
  bool exited = false;
  bool decided = false;
  int status = 0;
  std::vector<char> chunk(4096);
  for (;;) {
    if (!exited) {
      const pid_t reaped = ::waitpid(child, &status, WNOHANG);
      exited = reaped == child || (reaped < 0 && errno != EINTR);
    }
    // Everything the pipe holds now; after the opener's end that is all it wrote.
    while (pipe_fd >= 0) {
      const ssize_t got = ::read(pipe_fd, chunk.data(), chunk.size());
      if (got > 0) {
        if (!decided) {
          text.append(chunk.data(), static_cast<std::size_t>(got));
          if (text.size() > 2 * kOpenerTextKept) text.erase(0, text.size() - kOpenerTextKept);
        }
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      ::close(pipe_fd);
      pipe_fd = -1;
    }
    if (!decided && exited) {
      decided = true;
      if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        on_failure(opener_failure_text(status, text));
      }
    }
    if (!decided && std::chrono::steady_clock::now() >= deadline) decided = true;
    if (decided) std::string().swap(text);
    if (exited && pipe_fd < 0) return;
    if (pipe_fd >= 0) {
      // Once the opener is reaped, only the pipe is left to wait for.
      pollfd wait{pipe_fd, POLLIN, 0};
      ::poll(&wait, 1, exited ? -1 : static_cast<int>(kOpenerPollSlice.count()));
    } else if (!decided) {
      std::this_thread::sleep_for(kOpenerPollSlice);
    } else {
      // A browser that stays open: only its reaping is left.
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      exited = true;
    }
  }
}

}  // namespace

std::expected<void, std::string> browser_open(const std::string& url,
                                              std::function<void(const std::string&)> on_failure) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(browser_open_error_text(errno));
  posix_spawn_file_actions_t actions;
  if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::unexpected(browser_open_error_text(rc));
  }
  int rc = 0;
  for (int fd : {0, 1}) {
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                            fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  pid_t child = -1;
  if (rc == 0) {
    std::string program = kBrowserOpener;
    std::string argument = url;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    rc = posix_spawnp(&child, kBrowserOpener, &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return std::unexpected(browser_open_error_text(rc));
  }
  ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(watch_opener, child, pipe_fds[0], std::move(on_failure)).detach();
  } catch (const std::system_error&) {
    // Without a watcher the opener's end goes unreported and it stays a zombie until the command
    // ends; the browser opens anyway.
    ::close(pipe_fds[0]);
  }
  return {};
}

}  // namespace tarnel::server::cli
