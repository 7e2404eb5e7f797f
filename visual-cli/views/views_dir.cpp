#include "visual-cli/views/views_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnel::server {

std::optional<std::filesystem::path> views_dir() {
  if (const char* dir = std::getenv("TARNEL_VISUAL_CONFIG_DIR"); dir != nullptr) {
    return std::filesystem::path(dir) / "views";
  }
  std::filesystem::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    data = std::filesystem::path(home) / ".local" / "share";
  } else if (const passwd* entry = getpwuid(getuid());
             entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    data = std::filesystem::path(entry->pw_dir) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return data / "tarnel-visual" / "views";
}

}  // namespace tarnel::server
