#pragma once
// The options of one graph load and the storage mode a graph's metadata records.
//
// Every load starts from `read_load_env`, which reads the defaults from the environment on each
// call (nothing is cached): `TARNEL_DEFER_INDEX_REBUILD` (a boolean word) and `TARNEL_MAX_LOAD_MB`
// (a whole number of mebibytes). An unparsable value is ignored with one warning line on standard
// error; an unset or blank value is ignored silently. A caller with a ceiling of its own in
// megabytes replaces `max_load_bytes` with `megabytes_to_bytes` of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/core/storage_mode.h"

namespace tarnel::engine {

namespace records {
struct FileMetadata;
}

struct LoadOptions {
  // Memory ceiling of a container load's estimate; absent means no ceiling.
  std::optional<std::uint64_t> max_load_bytes;
  // Record the declared indexes of a container instead of building them.
  bool defer_index_rebuild = false;
  // The mode the caller wants the loaded graph in; absent means the mode the file records.
  std::optional<StorageMode> storage_mode;
};

inline constexpr char kMaxLoadMbVar[] = "TARNEL_MAX_LOAD_MB";
inline constexpr char kDeferIndexRebuildVar[] = "TARNEL_DEFER_INDEX_REBUILD";

// The display name of a mode: "memory", "mapped" or "disk".
[[nodiscard]] std::string_view storage_mode_name(StorageMode mode);

// Megabytes as bytes: shifted left by 20 bits, any value above 2^44 - 1 giving 2^64 - 1.
[[nodiscard]] std::uint64_t megabytes_to_bytes(std::uint64_t megabytes);

// One parsed environment value: the setting and, for an unparsable value, the warning line
// (without its newline) that the reader writes to standard error.
template <class T>
struct EnvSetting {
  T value{};
  std::optional<std::string> warning;
};

// The rules of `read_load_env` for one variable's raw value (absent when unset or not UTF-8).
[[nodiscard]] EnvSetting<bool> parse_defer_index_rebuild(std::optional<std::string_view> raw);
[[nodiscard]] EnvSetting<std::optional<std::uint64_t>> parse_max_load_mb(
    std::optional<std::string_view> raw);

// The defaults of a load from the environment; `storage_mode` is always absent. Writes the
// warning of each unparsable variable to standard error.
[[nodiscard]] LoadOptions read_load_env();

// The mode a metadata record declares: memory when it records none; an unrecognised text fails
// with kind InvalidData.
[[nodiscard]] Result<StorageMode, IoError> file_storage_mode(const records::FileMetadata& metadata);

// The refusal to convert a disk-graph directory to `target`.
[[nodiscard]] std::string disk_directory_refusal(StorageMode target);
// The refusal to convert a graph in mode `current` to disk mode in place.
[[nodiscard]] std::string disk_in_place_refusal(StorageMode current);

}  // namespace tarnel::engine
