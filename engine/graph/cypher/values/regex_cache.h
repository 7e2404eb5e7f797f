#pragma once
// Compiled regular expressions for =~ and the regex functions, cached at two levels.
//
// A process-wide cache maps the exact pattern text given to the engine to its compiled form: at
// most 128 texts, the oldest evicted first, under one reader-writer lock, compiled with no lock
// held (two threads missing on one text may both compile it; the second keeps the first's).
// Compile errors are never cached. In front of it each thread keeps the 8 patterns its =~ used
// last, keyed by the pattern as the user wrote it, so a repeated =~ costs a short scan and no
// lock. Compiled patterns are immutable and shared through reference-counted handles: one evicted
// from the process cache stays alive while a thread's list or a running match holds it.
//
// Patterns use RE2's syntax (linear time; inline flags i, m, s, U; no backreferences or
// look-around) and compile within a program budget of 2 MiB.

#include <memory>
#include <string>
#include <string_view>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace re2 {
class RE2;
}

namespace tarnel::engine::cypher {

using CompiledPattern = std::shared_ptr<const re2::RE2>;

// The compiled pattern of `text` through the process-wide cache, or RE2's description of why it
// does not compile.
[[nodiscard]] Result<CompiledPattern, std::string> compile_regex(std::string_view text);

// As `compile_regex`; the entry of the regex functions, which build their own pattern texts.
[[nodiscard]] Result<CompiledPattern, std::string> compile_regex_shared(std::string_view text);

// Whether `pattern` matches somewhere in `text`.
[[nodiscard]] bool regex_partial_match(const CompiledPattern& pattern, std::string_view text);

// The compiled form with which `=~` matches `pattern` against a whole text (through the process
// cache), or the error `pattern_full_match` fails with for it. Match with `regex_partial_match`.
[[nodiscard]] Result<CompiledPattern, std::string> compile_full_match(std::string_view pattern);

// `text =~ pattern` for two non-null values: whether the pattern matches the whole text (false
// when either is not a String). A pattern that does not compile fails with
// "Invalid regular expression '{pattern}': {description}", the description given for the pattern
// as written.
[[nodiscard]] Result<bool, std::string> pattern_full_match(const Value& text, const Value& pattern);

}  // namespace tarnel::engine::cypher
