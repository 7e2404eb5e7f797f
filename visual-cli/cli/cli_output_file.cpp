#include "visual-cli/cli/cli_output_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "engine/base/debug_text.h"

namespace tarnel::server::cli {

namespace {

std::string output_file_errno_text(int code) { return std::system_category().message(code); }

}  // namespace

std::string cli_graph_stem(std::string_view file) {
  // The final component: trailing separators and "." components do not name one.
  std::string_view rest = file;
  while (true) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest == ".") {
      rest = {};
    } else if (rest.ends_with("/.")) {
      rest.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = rest.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (name.empty() || name == "..") return "graph";
  const auto dot = name.find_last_of('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  return engine::lossy_utf8(stem);
}

std::expected<std::uint64_t, std::string> cli_write_output_file(const std::string& path,
                                                                std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::unexpected(output_file_errno_text(errno));
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  const int write_error = written == bytes.size() ? 0 : errno;
  if (std::fclose(file) != 0 && write_error == 0) {
    return std::unexpected(output_file_errno_text(errno));
  }
  if (write_error != 0) return std::unexpected(output_file_errno_text(write_error));
  return bytes.size();
}

std::expected<void, std::string> cli_print_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return std::unexpected(output_file_errno_text(errno));
  }
  return {};
}

}  // namespace tarnel::server::cli
