#pragma once
// Literal texts that every whole-text match of a regular expression must contain, found from the
// pattern's text alone, so that a scan can reject most texts with a byte comparison before it runs
// the regular-expression engine.
//
//   RegexLiterals regex_required_literals(std::string_view pattern);
//   bool regex_literals_admit(const RegexLiterals& literals, std::string_view text);
//
// Model: the pattern is read as a sequence of top-level pieces. A run of plain characters (a code
// point that is no operator, or a backslash before punctuation) outside groups and classes must
// occur in the text as it stands, except for a piece that a following `?`, `*` or `{` makes
// optional; a `+` ends the run after its piece. The prefix is the run that begins the pattern; the
// required text is the longest run. A pattern with a top-level alternative, an inline flag or
// group option (`(?`), a quoted span (`\Q`), an escape that takes more text (`\p`, `\x`, octal
// codes) or a class or group that does not end gives neither: the texts only narrow, they never
// decide a match.
//
// Thread safety: pure functions.

#include <string>
#include <string_view>

namespace tarnel::engine::cypher {

struct RegexLiterals {
  std::string prefix;    // every match starts with it; empty when none is known
  std::string required;  // every match contains it; empty when none is known
};

[[nodiscard]] RegexLiterals regex_required_literals(std::string_view pattern);

// Whether the text can match at all by its literals: it starts with the prefix and contains the
// required text.
[[nodiscard]] bool regex_literals_admit(const RegexLiterals& literals, std::string_view text);

}  // namespace tarnel::engine::cypher
