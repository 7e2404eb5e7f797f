#include "engine/graph/cypher/values/regex_literals.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarnel::engine::cypher {
namespace {

bool is_regex_operator(char c) {
  switch (c) {
    case '.':
    case '^':
    case '$':
    case '*':
    case '+':
    case '?':
    case '{':
    case '}':
    case '(':
    case ')':
    case '[':
    case ']':
    case '|':
    case '\\':
      return true;
    default:
      return false;
  }
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The index just past the class that opens at `at` (a '['), or none when it does not end.
std::size_t skip_class(std::string_view p, std::size_t at) {
  std::size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a member
  while (i < p.size()) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      const std::size_t end = p.find(":]", i + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end + 2;
    } else if (p[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

// The literal pieces of the current run, each the bytes of one code point.
struct Run {
  std::vector<std::string> pieces;
  bool at_start = false;  // the run begins the pattern
};

void close_run(Run& run, RegexLiterals& out) {
  std::string text;
  for (const std::string& piece : run.pieces) text += piece;
  if (run.at_start) out.prefix = text;
  if (text.size() > out.required.size()) out.required = std::move(text);
  run.pieces.clear();
  run.at_start = false;
}

}  // namespace

RegexLiterals regex_required_literals(std::string_view p) {
  if (p.find("(?") != std::string_view::npos || p.find("\\Q") != std::string_view::npos) return {};
  RegexLiterals out;
  Run run;
  run.at_start = true;
  int depth = 0;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (depth > 0) {
      if (c == '\\') {
        i += 2;
      } else if (c == '[') {
        i = skip_class(p, i);
        if (i == std::string_view::npos) return {};
      } else {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        ++i;
      }
      continue;
    }
    if (c == '|') return {};
    if (c == '?' || c == '*' || c == '{') {
      // The piece before the operator may be absent; a piece that is no literal adds nothing.
      if (!run.pieces.empty()) run.pieces.pop_back();
      close_run(run, out);
      ++i;
      if (c == '{') {
        // The counts of a repetition are no literal text.
        const std::size_t end = p.find('}', i);
        if (end != std::string_view::npos) i = end + 1;
      }
      continue;
    }
    if (c == '+') {
      close_run(run, out);
      ++i;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= p.size()) return {};
      const char next = p[i + 1];
      // Escapes that take more text after them (\pL, \p{Greek}, \x41, \x{41}, octal codes).
      if (next == 'p' || next == 'P' || next == 'x' || (next >= '0' && next <= '9')) return {};
      if (is_ascii_alnum(next) || static_cast<unsigned char>(next) >= 0x80) {
        close_run(run, out);  // a class, an assertion or a code: no literal of its own
      } else {
        run.pieces.emplace_back(1, next);
      }
      i += 2;
      continue;
    }
    if (c == '[') {
      close_run(run, out);
      i = skip_class(p, i);
      if (i == std::string_view::npos) return {};
      continue;
    }
    if (c == '(') {
      close_run(run, out);
      ++depth;
      ++i;
      continue;
    }
    if (is_regex_operator(c)) {
      close_run(run, out);
      ++i;
      continue;
    }
    const std::size_t length =
        std::min(sequence_length(static_cast<unsigned char>(c)), p.size() - i);
    run.pieces.emplace_back(p.substr(i, length));
    i += length;
  }
  if (depth != 0) return {};
  close_run(run, out);
  return out;
}

bool regex_literals_admit(const RegexLiterals& literals, std::string_view text) {
  if (!text.starts_with(literals.prefix)) return false;
  return literals.required.empty() || text.find(literals.required) != std::string_view::npos;
}

}  // namespace tarnel::engine::cypher
