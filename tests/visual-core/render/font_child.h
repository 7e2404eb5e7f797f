#pragma once
// The font state of PNG renders is built once per process, so a test of another font
// configuration runs its check in a fresh child process of the test executable (a threadsafe
// death test), pointed at a fontconfig file of its own.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/fixtures/fixture_dir.h"

namespace tarnel::visual::font_child {

inline constexpr std::string_view kNoFontsText =
    "no fonts are installed on this machine, so a PNG of this graph would carry no labels at all. "
    "Render `--format svg` instead — the SVG carries its text as text and picks up fonts wherever "
    "it is opened.";

// A fontconfig file in `dir` holding `body` (its <dir> entries; empty lists no fonts).
inline std::string fontconfig_file(const fixtures::FixtureDir& dir, std::string_view body) {
  return dir
      .write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>" + std::string(body) +
                               "<cachedir>" + (dir.path() / "cache").string() +
                               "</cachedir></fontconfig>\n")
      .string();
}

// In the child: points fontconfig at `file`, runs `check`, writes what it saw to standard error
// and exits with 0 when it passed, else 1.
[[noreturn]] inline void run_with_fontconfig(
    const std::string& file, const std::function<std::pair<bool, std::string>()>& check) {
  ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
  const auto [passed, seen] = check();
  std::fprintf(stderr, "%s\n", seen.c_str());
  std::exit(passed ? 0 : 1);
}

}  // namespace tarnel::visual::font_child
