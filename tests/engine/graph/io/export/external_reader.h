#pragma once
// Runs a reader that is not ours (a Python script with /usr/bin/python3, or xmllint) on an
// exported file and hands back what it printed, so tests can check that tools other than our own
// take our documents. A reader missing from the machine gives a reason to skip instead.

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnel::engine::export_test {

struct ReaderRun {
  int status = -1;     // the command's exit status
  std::string output;  // its standard output and standard error
};

// Runs `command` through the shell.
inline ReaderRun run_reader(const std::string& command) {
  ReaderRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

inline constexpr const char* kPython = "/usr/bin/python3";

// Why a Python reader cannot run here (no interpreter, or the module is not installed), or none.
inline std::optional<std::string> python_reader_missing(const std::string& module) {
  if (!std::filesystem::exists(kPython)) return std::string(kPython) + " is not installed";
  const ReaderRun run = run_reader(std::string(kPython) + " -c 'import " + module + "'");
  if (run.status != 0) return "the Python module " + module + " is not installed";
  return std::nullopt;
}

// Runs `script` (a file) with the file path as its argument; output is UTF-8. Warnings are off:
// igraph warns that our "id" data key shadows its own vertex ids, which is not a fault.
inline ReaderRun run_python(const std::filesystem::path& script,
                            const std::filesystem::path& file) {
  return run_reader(std::string("PYTHONIOENCODING=utf-8 ") + kPython + " -W ignore '" +
                    script.string() + "' '" + file.string() + "'");
}

inline constexpr const char* kXmllint = "/usr/bin/xmllint";

}  // namespace tarnel::engine::export_test
