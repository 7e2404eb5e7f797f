#pragma once
// Runs one of the node scripts that print the browser client's values from its own source modules,
// for the tests that compare the server's constants and functions with the client's. The scripts
// take the repository root first (read from TARNEL_SOURCE_DIR, which ctest sets); their output is
// one line per value, words separated by spaces.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel::visual::client_script {

// One output line: its first word and the words after it.
using ClientRow = std::pair<std::string, std::vector<std::string>>;

// The rows `node {root}/{script} {root} {args...}` prints; a failure to run is a test failure.
inline std::vector<ClientRow> client_script_rows(std::string_view script,
                                                 const std::vector<std::string>& args) {
  const char* root = std::getenv("TARNEL_SOURCE_DIR");
  if (root == nullptr) {
    ADD_FAILURE() << "TARNEL_SOURCE_DIR names the repository root";
    return {};
  }
  std::string command = std::string("node ") + root + "/" + std::string(script) + " " + root;
  for (const std::string& arg : args) command += " " + arg;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::vector<ClientRow> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    ClientRow row;
    words >> row.first;
    for (std::string word; words >> word;) row.second.push_back(word);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Lower-case hexadecimal of the bytes: how the scripts take texts as arguments.
inline std::string hex_of(std::string_view bytes) {
  std::string hex;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace tarnel::visual::client_script
