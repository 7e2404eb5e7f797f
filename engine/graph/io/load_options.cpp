/*
 * Turns environment text into load defaults and words the storage-mode refusals. `read_load_env`
 * fetches each variable through `env_text`, passes it to a parser that does no I/O, and prints the
 * warning the parser hands back, so the parsing rules can be exercised without touching the
 * environment. A rejected value leaves the default in force and the load goes on.
 */
#include "engine/graph/io/load_options.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/utf8.h"
#include "engine/base/white_space.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {
namespace {

// The largest count whose shift by 20 bits still fits in 64: it gives 2^64 - 2^20, while 2^44
// would shift out entirely and become 0.
constexpr std::uint64_t kMaxShiftableMegabytes = (std::uint64_t{1} << 44) - 1;

// The view points into the environment's own storage, so it must be used before the variable is
// changed. Text that is not UTF-8 is reported as unset and therefore draws no warning.
std::optional<std::string_view> env_text(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr) return std::nullopt;
  std::string_view text(raw);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

std::string_view storage_mode_name(StorageMode mode) {
  switch (mode) {
    case StorageMode::Memory:
      return "memory";
    case StorageMode::Mapped:
      return "mapped";
    case StorageMode::Disk:
      return "disk";
  }
  // Reached only by a value outside the enumerators.
  return "memory";
}

std::uint64_t megabytes_to_bytes(std::uint64_t megabytes) {
  if (megabytes > kMaxShiftableMegabytes) return std::numeric_limits<std::uint64_t>::max();
  return megabytes << 20;
}

EnvSetting<bool> parse_defer_index_rebuild(std::optional<std::string_view> raw) {
  if (!raw) return {};
  std::string value(trim_white_space(*raw));
  if (value.empty()) return {};
  // Only ASCII letters are folded, so " YES " is accepted as "yes". The warning below quotes the
  // trimmed, lowercased text, not the raw one.
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (value == "1" || value == "true" || value == "yes" || value == "on") return {true, {}};
  if (value == "0" || value == "false" || value == "no" || value == "off") return {false, {}};
  return {false, fmt::format("tarnel: ignoring {}={} \u2014 expected one of 1/true/yes/on or "
                             "0/false/no/off; loading with indexes built",
                             kDeferIndexRebuildVar, quoted_text(value))};
}

EnvSetting<std::optional<std::uint64_t>> parse_max_load_mb(std::optional<std::string_view> raw) {
  if (!raw) return {};
  std::string_view value = trim_white_space(*raw);
  if (value.empty()) return {};
  std::string_view digits = value;
  // `std::from_chars` does not accept a plus sign, so one is removed first; "++5" still fails the
  // digit check.
  if (digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t megabytes = 0;
  // Starting from `!digits.empty()` rejects a lone "+". Signs, points and inner spaces fail in the
  // loop. "0" is valid and means a ceiling of zero bytes, which differs from no ceiling.
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (all_digits) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), megabytes);
    // A number of 2^64 or more fails here with a range error and is ignored with a warning,
    // whereas 2^44 parses and is clamped by `megabytes_to_bytes`.
    if (ec == std::errc{} && end == digits.data() + digits.size()) {
      return {megabytes_to_bytes(megabytes), {}};
    }
  }
  return {std::nullopt,
          fmt::format("tarnel: ignoring {}={} \u2014 expected a whole number of megabytes; "
                      "loading with NO memory ceiling",
                      kMaxLoadMbVar, quoted_text(value))};
}

LoadOptions read_load_env() {
  LoadOptions options;
  auto defer = parse_defer_index_rebuild(env_text(kDeferIndexRebuildVar));
  if (defer.warning) std::fprintf(stderr, "%s\n", defer.warning->c_str());
  options.defer_index_rebuild = defer.value;
  auto ceiling = parse_max_load_mb(env_text(kMaxLoadMbVar));
  if (ceiling.warning) std::fprintf(stderr, "%s\n", ceiling.warning->c_str());
  options.max_load_bytes = ceiling.value;
  return options;
}

Result<StorageMode, IoError> file_storage_mode(const records::FileMetadata& metadata) {
  if (!metadata.storage_mode) return StorageMode::Memory;
  auto mode = parse_storage_mode(*metadata.storage_mode);
  if (mode) return *mode;
  return std::unexpected(IoError::invalid_data(fmt::format(
      "graph metadata records storage mode '{}', which this build does not recognise (known "
      "modes: 'memory', 'mapped', 'disk'). The graph was probably written by a newer tarnel "
      "\u2014 upgrade tarnel, or rebuild the graph from its source.",
      *metadata.storage_mode)));
}

// Returns text only; `open_directory` wraps it as an invalid-input error.
std::string disk_directory_refusal(StorageMode target) {
  return fmt::format(
      "this graph is a disk-mode directory, which cannot be converted to '{}': the directory *is* "
      "the graph (CSR + mmap), not a payload a portable backend could adopt. Open a `.trn` file "
      "rather than a disk-graph directory, or export the data and rebuild it in the mode you "
      "want.",
      storage_mode_name(target));
}

std::string disk_in_place_refusal(StorageMode current) {
  return fmt::format(
      "a '{}' graph cannot be converted to disk mode in place: a disk graph is a directory, not a "
      "file. Call `enable_disk_mode()` on the opened graph and save it to a directory path, or "
      "create the directory graph directly.",
      storage_mode_name(current));
}

}  // namespace tarnel::engine
