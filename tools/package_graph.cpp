// package_graph OUT_DIR [--limit N]
//
// Reads this machine's Debian package index and writes it as one graph in both file forms:
// OUT_DIR/packages.trn and OUT_DIR/packages/. Nothing is written outside OUT_DIR.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tools/package_graph/package_graph_files.h"
#include "tools/package_graph/package_graph_model.h"
#include "tools/package_graph/package_index.h"

namespace {

constexpr std::string_view kUsage = "usage: package_graph OUT_DIR [--limit N]\n";

// Exit status 2 means a bad command line; main returns 1 when reading or writing the data fails.
int usage_error(std::string_view message) {
  fmt::print(stderr, "package_graph: {}\n{}", message, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> out_dir;
  std::optional<std::size_t> limit;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--limit") {
      if (i + 1 >= argc) return usage_error("--limit needs a number");
      // Takes the next argument and advances i past it, so the loop does not see the number as
      // OUT_DIR. If --limit is repeated, the last one wins.
      const std::string_view text = argv[++i];
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The end check refuses trailing characters such as "12x". Empty text, a minus sign and a
      // number too large for size_t all set ec.
      if (ec != std::errc() || end != text.data() + text.size()) {
        return usage_error(fmt::format("--limit needs a number, not '{}'", text));
      }
      limit = n;
    } else if (arg == "-h" || arg == "--help") {
      fmt::print("{}", kUsage);
      return 0;
    } else if (arg.starts_with("-") || out_dir) {
      // A second plain argument is refused too. A directory whose name starts with a dash must be
      // given as "./-name".
      return usage_error(fmt::format("unexpected argument '{}'", arg));
    } else {
      out_dir = std::string(arg);
    }
  }
  if (!out_dir) return usage_error("OUT_DIR is missing");

  const tarnel::tools::PackageIndexText index = tarnel::tools::read_machine_package_index();
  auto packages = tarnel::tools::parse_package_index(index.text);
  if (packages.empty()) {
    fmt::print(stderr, "package_graph: no package found in {}\n", index.source);
    return 1;
  }
  // The package list is moved into the model, so the counts printed below are taken from `graph`.
  // Without --limit, `limit` is passed on empty.
  const auto graph = tarnel::tools::build_package_graph_model(std::move(packages), limit);
  if (const std::string error = tarnel::tools::write_package_graph(*out_dir, graph);
      !error.empty()) {
    fmt::print(stderr, "package_graph: {}\n", error);
    return 1;
  }
  std::size_t depends = 0;
  for (const auto& e : graph.edges) depends += e.type == "DEPENDS_ON" ? 1 : 0;
  fmt::print("{}: {} packages, {} maintainers, {} sections, {} edges ({} DEPENDS_ON)\n",
             index.source, graph.packages.size(), graph.maintainers.size(), graph.sections.size(),
             graph.edges.size(), depends);
  return 0;
}
