#pragma once
// The file-system stamp of a graph source: a cheap record of what a path holds, taken before a
// graph is loaded and again afterwards, so that a change in between (or since) is noticed without
// reading the graph's bytes.
//
// A disk-graph directory that publishes its generations through a top-level `CURRENT` file is
// stamped by that file: its whole content (at most 4096 bytes) and its identity and modification
// time, since publishing a new generation rewrites it. A directory without a regular `CURRENT` is
// stamped by its own device and inode only; anything that is not a directory by its size, device,
// inode and modification time. Paths are followed through symbolic links.
//
// Thread safety: reads the file system only; callable from any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

// The largest `CURRENT` file a stamp reads.
inline constexpr std::uint64_t kDiskGraphCurrentLimit = 4096;

struct SourceStamp {
  // Nothing exists at the path.
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  // The path is not a directory.
  struct File {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    friend bool operator==(const File&, const File&) = default;
  };
  // A directory with a regular `CURRENT`: its bytes, size, identity and modification time.
  struct PublishedDirectory {
    std::string current;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
    friend bool operator==(const PublishedDirectory&, const PublishedDirectory&) = default;
  };
  // A directory without a regular `CURRENT`: the directory's own identity.
  struct LegacyDirectory {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const LegacyDirectory&, const LegacyDirectory&) = default;
  };

  std::variant<Missing, File, PublishedDirectory, LegacyDirectory> value;

  // Equal only when the same variant with every field equal (the `CURRENT` bytes included).
  friend bool operator==(const SourceStamp&, const SourceStamp&) = default;
};

// The stamp of `path`. A path that does not exist is Missing. Inside a directory, a `CURRENT` that
// does not exist, or is not a regular file (a folder, a pipe, a device), makes the directory
// legacy: such an entry is never opened. A regular `CURRENT` over 4096 bytes fails with kind
// InvalidData "disk graph CURRENT pointer exceeds 4096 bytes", also when it grows past that while
// it is read; its stamp's size, identity and time come from the descriptor its bytes are read
// through. Every other metadata, open or read failure is the system's error, unwrapped.
[[nodiscard]] Result<SourceStamp, IoError> read_disk_graph_current(
    const std::filesystem::path& path);

}  // namespace tarnel::engine
