#pragma once
// The directory of the durable saved-view catalog, computed once when the server's state is built.
//
//   1. `TARNEL_VISUAL_CONFIG_DIR` set (even empty): its value + "views" (an empty value gives the
//      relative "views" below the working directory);
//   2. else the user's data folder (`$XDG_DATA_HOME`, else home + ".local/share", home being
//      `$HOME` when non-empty, else the password database's entry) + "tarnel-visual/views";
//   3. else none: the durable catalog is unavailable and the session catalog still works.

#include <filesystem>
#include <optional>

namespace tarnel::server {

[[nodiscard]] std::optional<std::filesystem::path> views_dir();

}  // namespace tarnel::server
