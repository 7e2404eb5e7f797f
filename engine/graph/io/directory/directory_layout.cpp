/*
 * Picks the folder a disk graph is read from and supplies the file helpers used on the way.
 * choose_graph_root looks for `CURRENT`, reads it as UTF-8 text, hands the content to
 * check_current_content for a purely textual check, and only then looks at the generation folder
 * that the name leads to. Once `CURRENT` is found, a failure is returned instead of falling back
 * to the top directory. No state is kept between calls.
 */
#include "engine/graph/io/directory/directory_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "engine/base/read_file.h"
#include "engine/base/utf8.h"

namespace tarnel::engine {
namespace {

constexpr std::string_view kGenerationPrefix = "gen_";
constexpr std::size_t kGenerationDigits = 20;

bool stat_follow(const std::filesystem::path& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0;
}

IoError refuse(std::string text) { return IoError::invalid_data(std::move(text)); }

}  // namespace

bool disk_file_exists(const std::filesystem::path& path) {
  struct stat info {};
  return stat_follow(path, info);
}

Result<std::string, IoError> read_disk_file(const std::filesystem::path& path) {
  return read_whole_file(path);
}

Result<std::string, IoError> read_disk_text(const std::filesystem::path& path) {
  TARNEL_TRY(std::string text, read_disk_file(path));
  if (!is_valid_utf8(text)) {
    return std::unexpected(IoError::invalid_data("stream did not contain valid UTF-8"));
  }
  return text;
}

Result<std::string, IoError> check_current_content(std::string_view content) {
  if (content.empty() || content.back() != '\n') {
    return std::unexpected(refuse("CURRENT must end with one newline"));
  }
  // Exactly one byte is dropped, so a second newline or a carriage return stays in the name and is
  // refused by the length or digit check below.
  const std::string_view name = content.substr(0, content.size() - 1);
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return std::unexpected(refuse("CURRENT contains a path component"));
  }
  if (!name.starts_with(kGenerationPrefix)) {
    return std::unexpected(refuse("CURRENT does not name a Tarnel generation"));
  }
  if (name.size() != kGenerationPrefix.size() + kGenerationDigits) {
    return std::unexpected(refuse("CURRENT contains an invalid generation name"));
  }
  std::uint64_t number = 0;
  bool overflow = false;
  for (const char c : name.substr(kGenerationPrefix.size())) {
    if (c < '0' || c > '9') {
      return std::unexpected(refuse("CURRENT contains an invalid generation name"));
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying whether the next value still fits: 18446744073709551615 passes,
    // while 18446744073709551616 sets the flag at its last digit. The flag is kept because a
    // wrapped number could look small again, and the loop goes on so that a later non-digit still
    // gives the invalid-name error.
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    number = number * 10 + digit;
  }
  if (overflow) return std::unexpected(refuse("CURRENT generation number is out of range"));
  return std::string(name);
}

Result<std::filesystem::path, IoError> choose_graph_root(const std::filesystem::path& dir) {
  const auto current = dir / "CURRENT";
  if (!disk_file_exists(current)) return dir;
  TARNEL_TRY(const std::string content, read_disk_text(current));
  TARNEL_TRY(const std::string name, check_current_content(content));
  const auto generation = dir / "generations" / name;
  struct stat folder {};
  struct stat metadata {};
  if (stat_follow(generation, folder) && S_ISDIR(folder.st_mode) &&
      stat_follow(generation / "metadata.json", metadata) && S_ISREG(metadata.st_mode)) {
    return generation;
  }
  return std::unexpected(
      refuse(fmt::format("CURRENT selects incomplete or missing generation {}", name)));
}

}  // namespace tarnel::engine
