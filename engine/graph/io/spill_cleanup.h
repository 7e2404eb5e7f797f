#pragma once
// Removal of the spill directories that earlier processes left behind.
//
// A process never removes its own spill directories while it runs; the first container load of a
// later process removes, under the temp root, every directory named "tarnel_portable_" or
// "tarnel_spill_" followed by a process id, "_" and hexadecimal digits, whose process no longer
// exists and which was last modified at least an hour ago. Nothing here fails or reports: a
// problem skips the entry, and a listing error ends the scan.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnel::engine {

inline constexpr std::int64_t kStaleSpillAgeSeconds = 3'600;

// The process id of a stale-entry name ("tarnel_portable_" tried before "tarnel_spill_", then
// decimal digits, "_", one or more hex digits of either case, nothing else); none otherwise or
// when the id does not fit in 32 bits.
[[nodiscard]] std::optional<std::uint32_t> stale_spill_entry_pid(std::string_view name);

// Scans `root` once and removes the stale directories found there.
void cleanup_spill_dirs_in(const std::filesystem::path& root);

// `cleanup_spill_dirs_in(temp_root())`, at most once per process (later calls return at once).
void cleanup_spill_dirs();

}  // namespace tarnel::engine
