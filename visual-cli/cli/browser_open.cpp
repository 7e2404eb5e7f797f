#include "visual-cli/cli/browser_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnel::server::cli {

namespace {

constexpr char kBrowserOpener[] = "xdg-open";

std::string browser_open_error_text(int error) { return std::system_category().message(error); }

}  // namespace

std::expected<void, std::string> browser_open(const std::string& url) {
  posix_spawn_file_actions_t actions;
  if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
    return std::unexpected(browser_open_error_text(rc));
  }
  int rc = 0;
  for (int fd : {0, 1, 2}) {
    if (rc == 0) {
      rc = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                            fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  pid_t child = -1;
  if (rc == 0) {
    std::string program = kBrowserOpener;
    std::string argument = url;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    rc = posix_spawnp(&child, kBrowserOpener, &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(browser_open_error_text(rc));
  // The opener is not waited for; it is reaped when it ends, so it leaves no zombie behind while
  // the server runs.
  try {
    std::thread([child] {
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the opener stays a zombie until the command ends; the browser opens anyway.
  }
  return {};
}

}  // namespace tarnel::server::cli
