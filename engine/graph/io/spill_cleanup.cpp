/*
 * Finds directories left under a root by processes that have ended and removes them. Each entry
 * passes through a chain of filters, from the name and its process id to the file type, the age
 * and finally whether the process still exists, and failing one of them keeps the entry. Only an
 * entry that passes them all reaches remove_private_dir.
 */
#include "engine/graph/io/spill_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/base/temp_dir.h"
#include "engine/base/utf8.h"

namespace tarnel::engine {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether signal 0 tells us the process is gone; a refusal for any other reason keeps the entry.
bool process_is_gone(std::uint32_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
  return errno == ESRCH;
}

}  // namespace

std::optional<std::uint32_t> stale_spill_entry_pid(std::string_view name) {
  std::string_view rest;
  if (name.starts_with(kPortableSpillPrefix)) {
    rest = name.substr(kPortableSpillPrefix.size());
  } else if (name.starts_with(kSpillPrefix)) {
    rest = name.substr(kSpillPrefix.size());
  } else {
    return std::nullopt;
  }
  const auto underscore = rest.find('_');
  if (underscore == 0 || underscore == std::string_view::npos) return std::nullopt;
  const std::string_view digits = rest.substr(0, underscore);
  const std::string_view hex = rest.substr(underscore + 1);
  if (hex.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  for (char c : hex) {
    if (!is_hex(c)) return std::nullopt;
  }
  std::uint32_t pid = 0;
  // Both results matter: ec reports a number too large for 32 bits, such as 4294967296, and end
  // confirms that all digits were used.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

void cleanup_spill_dirs_in(const std::filesystem::path& root) {
  const auto own_pid = static_cast<std::uint32_t>(::getpid());
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    const auto pid = stale_spill_entry_pid(name);
    // Process id 0 is skipped because kill would take it as the caller's own process group, not as
    // one process.
    if (!pid || *pid == 0 || *pid == own_pid) continue;
    struct stat info {};
    // lstat does not follow symbolic links, so a link to a directory is not S_ISDIR and is left
    // alone.
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    const std::int64_t modified = static_cast<std::int64_t>(info.st_mtime);
    // A modification time in the future counts as recent. An age of 3,599 seconds keeps the entry
    // and 3,600 lets it go on.
    if (modified > now || now - modified < kStaleSpillAgeSeconds) continue;
    if (!process_is_gone(*pid)) continue;
    remove_private_dir(it->path());
  }
}

void cleanup_spill_dirs() {
  static std::once_flag once;
  std::call_once(once, [] { cleanup_spill_dirs_in(temp_root()); });
}

}  // namespace tarnel::engine
