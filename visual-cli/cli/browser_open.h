#pragma once
// Opening a URL in the user's default browser: `xdg-open URL`, started directly (no shell, so the
// URL is never interpreted), with its standard streams on /dev/null so that nothing it prints can
// reach the command's standard output, and not waited for (a helper thread reaps it).

#include <expected>
#include <string>

namespace tarnel::server::cli {

// Starts the opener; the error is the system's reason it could not be started.
[[nodiscard]] std::expected<void, std::string> browser_open(const std::string& url);

}  // namespace tarnel::server::cli
