#include "visual-cli/cli/cli_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "engine/base/debug_text.h"
#include "engine/base/io_error.h"
#include "visual-cli/views/flushed_replace.h"

namespace tarnel::server::cli {

namespace {

constexpr int kOutputLinkHops = 40;

std::string output_file_errno_text(int code) { return std::system_category().message(code); }

// A failed write of the output file in the words of the file layer ("{system text} (os error N)"),
// whichever way the file was written.
std::string output_write_error_text(int code) { return engine::IoError::from_errno(code).message; }

// The path as the user typed it leads the text: a bare "No such file or directory" could as well
// be about the graph that was read.
std::string output_failure_text(const std::string& path, std::string_view inner) {
  return fmt::format("writing '{}': {}", engine::lossy_utf8(path), inner);
}

// Beside the target, hidden, and unique to this process and write: two commands writing one path
// never share a staging file.
std::filesystem::path output_staging_path(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> writes{0};
  return target.parent_path() /
         fmt::format(".{}.{}-{}.part", target.filename().string(), ::getpid(), writes.fetch_add(1));
}

std::expected<std::uint64_t, std::string> write_in_place(const std::string& path,
                                                         std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::unexpected(output_write_error_text(errno));
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  const int write_error = written == bytes.size() ? 0 : errno;
  if (std::fclose(file) != 0 && write_error == 0) {
    return std::unexpected(output_write_error_text(errno));
  }
  if (write_error != 0) return std::unexpected(output_write_error_text(write_error));
  return bytes.size();
}

// The descriptor of this process that `path` names through /proc's links (/dev/stdout,
// /dev/fd/2, /proc/self/fd/1), if it names one. Such a link reads as text what the descriptor
// holds ("pipe:[N]", or the path of a file the shell opened), so following that text would
// replace the file under the shell's redirection, or find nothing at all.
std::optional<int> output_descriptor(const std::string& path) {
  std::error_code error;
  const std::filesystem::path descriptors = std::filesystem::canonical("/proc/self/fd", error);
  if (error) return std::nullopt;
  std::filesystem::path at(path);
  for (int hops = 0; hops < kOutputLinkHops; ++hops) {
    struct stat link {};
    if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(
        at.has_parent_path() ? at.parent_path() : std::filesystem::path("."), error);
    if (!error && folder == descriptors) {
      const std::string name = at.filename().string();
      int fd = 0;
      const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), fd);
      if (failed != std::errc{} || end != name.data() + name.size()) return std::nullopt;
      return fd;
    }
    const std::filesystem::path points_to = std::filesystem::read_symlink(at, error);
    if (error) return std::nullopt;
    at = points_to.is_absolute() ? points_to : at.parent_path() / points_to;
  }
  return std::nullopt;
}

// Written where the descriptor stands, as a redirection or a pipe expects, after whatever the
// command's streams already hold.
std::expected<std::uint64_t, std::string> write_to_descriptor(int fd, std::string_view bytes) {
  std::fflush(nullptr);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(output_write_error_text(errno));
    }
    at += static_cast<std::size_t>(wrote);
  }
  return bytes.size();
}

}  // namespace

std::string cli_graph_stem(std::string_view file) {
  // The final component: trailing separators and "." components do not name one.
  std::string_view rest = file;
  while (true) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest == ".") {
      rest = {};
    } else if (rest.ends_with("/.")) {
      rest.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = rest.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (name.empty() || name == "..") return "graph";
  const auto dot = name.find_last_of('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  return engine::lossy_utf8(stem);
}

namespace {

std::expected<std::uint64_t, std::string> output_file_write(const std::string& path,
                                                            std::string_view bytes) {
  if (const std::optional<int> fd = output_descriptor(path)) return write_to_descriptor(*fd, bytes);
  std::filesystem::path target(path);
  // A link at the path is followed, so that the file it names gets the new content, as a write
  // into it would give; the link itself stays.
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (hops == kOutputLinkHops) return std::unexpected(output_write_error_text(ELOOP));
    std::error_code error;
    const std::filesystem::path points_to = std::filesystem::read_symlink(target, error);
    if (error) return std::unexpected(output_write_error_text(error.value()));
    target = points_to.is_absolute() ? points_to : target.parent_path() / points_to;
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced: it is written in place.
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(target.string(), bytes);
  const std::optional<mode_t> mode =
      exists ? std::optional<mode_t>(existing.st_mode & 07777) : std::nullopt;
  const std::filesystem::path staging = output_staging_path(target);
  if (auto replaced = flushed_replace(target, staging, bytes, mode); !replaced) {
    ::unlink(staging.c_str());
    return std::unexpected(replaced.error().message);
  }
  return bytes.size();
}

}  // namespace

std::expected<std::uint64_t, std::string> cli_write_output_file(const std::string& path,
                                                                std::string_view bytes) {
  auto written = output_file_write(path, bytes);
  if (!written) return std::unexpected(output_failure_text(path, written.error()));
  return written;
}

std::expected<void, std::string> cli_output_spares_graph(const std::string& path,
                                                         const std::string& graph) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error) return {};
  const std::filesystem::path source = std::filesystem::canonical(graph, error);
  if (error) return {};
  // Equivalence, not names: a hard link to the graph is the graph too.
  if (std::filesystem::equivalent(target, source, error)) {
    return std::unexpected(
        output_failure_text(path, "that is the graph this command reads; choose another --out"));
  }
  if (std::filesystem::is_directory(source, error)) {
    const auto [stop, unused] =
        std::mismatch(source.begin(), source.end(), target.begin(), target.end());
    if (stop == source.end()) {
      return std::unexpected(output_failure_text(
          path, "that file belongs to the graph this command reads; choose another --out"));
    }
  }
  return {};
}

std::expected<void, std::string> cli_print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return std::unexpected(output_file_errno_text(errno));
  }
  return {};
}

}  // namespace tarnel::server::cli
