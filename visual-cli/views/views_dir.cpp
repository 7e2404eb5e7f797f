/*
 * Builds the store paths from environment variables, with the password database as the last
 * resort; nothing is created or looked up on disk.
 */
#include "visual-cli/views/views_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnel::server {

std::optional<std::filesystem::path> user_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr) {
    std::filesystem::path data(xdg);
    // An empty XDG_DATA_HOME is not absolute either, so it falls through just like an unset one.
    if (data.is_absolute()) return data;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  // getpwuid may return a pointer to storage that later calls reuse, so the directory is copied
  // into a path before returning.
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    return std::filesystem::path(entry->pw_dir) / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> views_dir() {
  if (const char* dir = std::getenv("TARNEL_VISUAL_CONFIG_DIR"); dir != nullptr) {
    return std::filesystem::path(dir) / "views";
  }
  auto data = user_data_dir();
  if (!data) return std::nullopt;
  return *data / "tarnel-visual" / "views";
}

}  // namespace tarnel::server
