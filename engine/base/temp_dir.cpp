/*
 * Makes and checks directories and files that belong to this user. create_private_temp_dir builds
 * a fresh name below temp_root and creates it, while ensure_private_dir walks a given path
 * component by component and holds the sensitive ones to check_own_dir. PrivateFileWriter owns one
 * descriptor from create through append to finish, and write_private_file runs that sequence for a
 * single buffer. Failures come back as IoError values, except in remove_private_dir.
 */
#include "engine/base/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace tarnel::engine {
namespace {

// Shared by all threads. Relaxed order is enough, since only the atomic increment matters and no
// other data is published through it.
std::atomic<std::uint64_t> g_dir_counter{0};

IoError refused(const std::filesystem::path& path, std::string_view why) {
  return IoError{IoErrorKind::PermissionDenied,
                 fmt::format("refusing scratch directory '{}': {}", path.string(), why)};
}

// Whether `path` lies strictly below `root` (both lexically normal).
bool is_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    // Whole components are compared, not characters, so /tmp/ab does not count as below /tmp/a.
    if (p == path.end() || *p != *r) return false;
  }
  return p != path.end();
}

// Checks one existing component that must be our own real directory.
Status<IoError> check_own_dir(const std::filesystem::path& path) {
  struct stat st {};
  // lstat reports on the link itself; stat would follow it, and the symbolic link test below could
  // never succeed.
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
  if (S_ISLNK(st.st_mode)) return std::unexpected(refused(path, "it is a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(refused(path, "it is not a directory"));
  if (st.st_uid != ::geteuid()) return std::unexpected(refused(path, "it belongs to another user"));
  return {};
}

}  // namespace

std::filesystem::path temp_root() {
  if (const char* v = std::getenv("TARNEL_TMPDIR"); v != nullptr && *v != '\0') {
    return std::filesystem::path(v).lexically_normal();
  }
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  // Reached for instance when TMPDIR names something that is not a directory.
  if (ec) p = "/tmp";
  return p.lexically_normal();
}

std::string private_dir_name(std::string_view prefix) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The clock may repeat or step back between calls; the counter still keeps the names apart. Its
  // fixed width of 16 digits keeps the unpadded time before it from blurring where one number
  // ends.
  const std::uint64_t n = g_dir_counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("{}{}_{:x}{:016x}", prefix, static_cast<long>(::getpid()),
                     static_cast<std::uint64_t>(nanos), n);
}

Result<std::filesystem::path, IoError> create_private_temp_dir(std::string_view prefix) {
  const auto root = temp_root();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) {
    return std::unexpected(
        IoError::from_errno(ec.value()).wrap("creating the temp root", root.string()));
  }
  auto dir = root / private_dir_name(prefix);
  // mkdir fails on any existing name, so success proves that this call made the directory.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    return std::unexpected(
        IoError::from_errno(errno).wrap("creating a private directory", dir.string()));
  }
  return dir;
}

Status<IoError> ensure_private_dir(const std::filesystem::path& dir_in) {
  const auto dir = std::filesystem::absolute(dir_in).lexically_normal();
  const auto root = temp_root();
  const bool strict_below_root = is_below(dir, root);
  std::vector<std::filesystem::path> parts;
  // Empty components come from a trailing separator. Dropping them makes `last` fall on the real
  // final directory.
  for (const auto& part : dir) {
    if (!part.empty()) parts.push_back(part);
  }
  std::filesystem::path current;
  bool created_any = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    current /= parts[i];
    // With root /tmp and dir /tmp/x/y, "/" and "/tmp" are checked loosely and may be links to
    // directories, while "/tmp/x" and "/tmp/x/y" must pass check_own_dir.
    const bool last = i + 1 == parts.size();
    // Below the temp root, or once we created a component ourselves, every component must be our
    // own real directory; elsewhere only the final one is held to that.
    const bool strict = created_any || last || (strict_below_root && is_below(current, root));
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::unexpected(IoError::from_errno(errno));
      // EEXIST means that someone else made the name after the lstat above. It is tolerated here
      // because check_own_dir then decides whether the entry is acceptable.
      if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(
            IoError::from_errno(errno).wrap("creating a private directory", current.string()));
      }
      created_any = true;
      TARNEL_TRY_VOID(check_own_dir(current));
      continue;
    }
    if (strict) {
      TARNEL_TRY_VOID(check_own_dir(current));
    } else if (S_ISLNK(st.st_mode)) {
      // stat follows the link here, so a dangling link or one to a plain file is refused, and a
      // link to a directory passes.
      struct stat target {};
      if (::stat(current.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        return std::unexpected(refused(current, "it is not a directory"));
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return std::unexpected(refused(current, "it is not a directory"));
    }
  }
  return {};
}

Result<PrivateFileWriter, IoError> PrivateFileWriter::create(const std::filesystem::path& path) {
  // unlink removes a link, not its target. If the name reappears before the open, O_EXCL makes
  // that open fail.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(IoError::from_errno(errno));
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  return PrivateFileWriter(fd);
}

PrivateFileWriter::PrivateFileWriter(PrivateFileWriter&& other) noexcept : fd_(other.fd_) {
  // The source gives up the descriptor, so its destructor does not close the one now held here.
  other.fd_ = -1;
}

PrivateFileWriter::~PrivateFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status<IoError> PrivateFileWriter::append(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at offset
    // 4. After an error, the bytes already written stay in the file.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status<IoError> PrivateFileWriter::finish() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the same number again after a
  // failure, when it may already belong to another file. A second finish returns success at once.
  fd_ = -1;
  if (::close(fd) != 0) return std::unexpected(IoError::from_errno(errno));
  return {};
}

Status<IoError> write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  TARNEL_TRY(PrivateFileWriter file, PrivateFileWriter::create(path));
  TARNEL_TRY_VOID(file.append(bytes));
  // Returned rather than left to the destructor, which would drop a close error.
  return file.finish();
}

void remove_private_dir(const std::filesystem::path& dir) {
  // Passing an error code selects the overload that reports failures through it instead of
  // throwing; the code is then ignored.
  std::error_code ec;
  // remove_all removes a symbolic link itself and never descends through one.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace tarnel::engine
