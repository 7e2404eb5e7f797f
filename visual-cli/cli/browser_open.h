#pragma once
// Opening a URL in the user's default browser: `xdg-open URL`, started directly (no shell, so the
// URL is never interpreted), its standard input and output on /dev/null so that nothing it prints
// can reach the command's standard output, its standard error on a pipe.
//
// The opener is watched by a helper thread, never by the caller. An opener that ends within
// `kBrowserOpenerWatch` with a status other than 0 (or by a signal) failed to open the browser:
// `on_failure` is called, on that thread, with the last non-empty line it wrote to standard error
// ("xdg-open exited with status N" when it wrote none). An opener still running then is a browser
// that stays open, which is success; the thread goes on only to reap it and to empty the pipe,
// so that a browser inheriting it never blocks writing to it.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace tarnel::server::cli {

inline constexpr std::chrono::seconds kBrowserOpenerWatch{5};

// Starts the opener; the error is the system's reason it could not be started.
[[nodiscard]] std::expected<void, std::string> browser_open(
    const std::string& url, std::function<void(const std::string&)> on_failure);

}  // namespace tarnel::server::cli
