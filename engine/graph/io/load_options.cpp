#include "engine/graph/io/load_options.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/base/debug_text.h"
#include "engine/base/utf8.h"
#include "engine/graph/io/records/file_metadata.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kMaxShiftableMegabytes = (std::uint64_t{1} << 44) - 1;

// The Unicode White_Space code points, so a value pasted with a no-break space still trims.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point at the front of valid UTF-8 text and its byte length.
std::pair<char32_t, std::size_t> first_char(std::string_view text) {
  auto b = static_cast<unsigned char>(text[0]);
  if (b < 0x80) return {b, 1};
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {c, len};
}

// The code point at the back of valid UTF-8 text and its byte length.
std::pair<char32_t, std::size_t> last_char(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return {first_char(text.substr(start)).first, text.size() - start};
}

// Requires: `text` is valid UTF-8.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    auto [c, len] = first_char(text);
    if (!is_white_space(c)) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    auto [c, len] = last_char(text);
    if (!is_white_space(c)) break;
    text.remove_suffix(len);
  }
  return text;
}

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
  return "memory";
}

std::uint64_t megabytes_to_bytes(std::uint64_t megabytes) {
  if (megabytes > kMaxShiftableMegabytes) return std::numeric_limits<std::uint64_t>::max();
  return megabytes << 20;
}

EnvSetting<bool> parse_defer_index_rebuild(std::optional<std::string_view> raw) {
  if (!raw) return {};
  std::string value(trim(*raw));
  if (value.empty()) return {};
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
  std::string_view value = trim(*raw);
  if (value.empty()) return {};
  std::string_view digits = value;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t megabytes = 0;
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (all_digits) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), megabytes);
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
