#pragma once
// Private scratch directories for decompressed copies and spill files.
//
// The engine never writes into the user's graph directory. Everything it has to put on disk lives
// in a directory of its own under the temp root: `TARNEL_TMPDIR` when that variable is set and not
// empty, else the system's temporary directory (`TMPDIR`, else /tmp). Such a directory is named
// "{prefix}{process id}_{hex digits}" (for example "tarnel_spill_4242_18c3…") so that the stale-
// directory cleanup of a later process recognises it once this process has gone, and it is created
// with mode 0700 by an exclusive mkdir: a name planted by someone else (a directory or a symbolic
// link) makes the creation fail instead of being reused.
//
// Files inside are created with O_CREAT | O_EXCL | O_NOFOLLOW after removing any old file of the
// same name, so a symbolic link planted in the directory is never followed.
//
// Thread safety: every function may be called from any thread; the name counter is atomic.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// The prefixes whose directories the stale-directory cleanup removes.
inline constexpr std::string_view kPortableSpillPrefix = "tarnel_portable_";
inline constexpr std::string_view kSpillPrefix = "tarnel_spill_";

// `TARNEL_TMPDIR` when set and not empty, else the system's temporary directory.
[[nodiscard]] std::filesystem::path temp_root();

// A fresh directory name: prefix, process id, "_", the wall-clock time in nanoseconds in lower-case
// hex without padding, then a process-wide counter as exactly 16 lower-case hex digits. Two calls
// never give the same name within one process.
[[nodiscard]] std::string private_dir_name(std::string_view prefix);

// Creates `temp_root() / private_dir_name(prefix)` with mode 0700 (the root and its missing parents
// are created first). Fails when the name already exists, whatever it is.
[[nodiscard]] Result<std::filesystem::path, IoError> create_private_temp_dir(
    std::string_view prefix);

// Makes sure `dir` exists as a directory that belongs to this user, creating it and its missing
// parents with mode 0700. A component that exists as a symbolic link, or as a directory of another
// user below the first directory that this call had to create or that is private, is refused
// (kind PermissionDenied), so a planted link never redirects our files. Existing ancestors that are
// plain directories (the temp root, /tmp) are accepted as they are.
[[nodiscard]] Status<IoError> ensure_private_dir(const std::filesystem::path& dir);

// Writes `bytes` to `path` as a new file of mode 0600, removing any file of that name first and
// never following a symbolic link at the final component.
[[nodiscard]] Status<IoError> write_private_file(const std::filesystem::path& path,
                                                 std::string_view bytes);

// The same file written piece by piece, so a long output (a decompressed array) never has to be
// held in memory whole. `finish` closes the file and reports a failed close; dropping the writer
// unfinished closes it and leaves the partial file for its private directory's removal.
class PrivateFileWriter {
 public:
  [[nodiscard]] static Result<PrivateFileWriter, IoError> create(const std::filesystem::path& path);
  PrivateFileWriter(PrivateFileWriter&& other) noexcept;
  PrivateFileWriter& operator=(PrivateFileWriter&&) = delete;
  PrivateFileWriter(const PrivateFileWriter&) = delete;
  PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;
  ~PrivateFileWriter();

  [[nodiscard]] Status<IoError> append(std::string_view bytes);
  [[nodiscard]] Status<IoError> finish();

 private:
  explicit PrivateFileWriter(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes `dir` and everything below it without following symbolic links; errors are ignored.
void remove_private_dir(const std::filesystem::path& dir);

}  // namespace tarnel::engine
