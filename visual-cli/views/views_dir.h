#pragma once
// Where the two durable stores live: the user's data folder, and the saved-view catalog's
// directory below it (the saved-query store takes its own folder from the same data folder).
//
// The data folder: `$XDG_DATA_HOME` when it is an absolute path (a relative value is passed over,
// so a store never lands below the working directory), else home + ".local/share", home being
// `$HOME` when non-empty, else the password database's entry for this user; none without either.
//
// The catalog's directory, computed once when the server's state is built:
//   1. `TARNEL_VISUAL_CONFIG_DIR` set (even empty): its value + "views" (an empty value gives the
//      relative "views" below the working directory);
//   2. else the data folder + "tarnel-visual/views";
//   3. else none: the durable catalog is unavailable and the session catalog still works.
//
// Both read the environment at the time of the call.

#include <filesystem>
#include <optional>

namespace tarnel::server {

[[nodiscard]] std::optional<std::filesystem::path> user_data_dir();

[[nodiscard]] std::optional<std::filesystem::path> views_dir();

}  // namespace tarnel::server
