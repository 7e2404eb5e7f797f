#pragma once
// The string family of scalar functions, offered every call first: toUpper, toLower (and their
// aliases toUpperCase, toLowerCase), toString, split, replace, substring, left, right, trim (alias
// btrim), ltrim, rtrim, and the text-analysis functions of text_analysis.h.
//
// Characters are Unicode scalar values: lengths, positions and counts are in characters, while
// comparisons (equality, containment, prefixes) are byte for byte. Case mapping is the full
// Unicode mapping of the root locale; whitespace is the White_Space property. Where an argument
// is "coerced" it goes through `value_to_text_or_null`: a String or Null stays, any other value
// becomes its text form. A kind a function does not handle gives Null, never an error; errors
// are kept for argument counts and the messages each function names. Arity is checked before any
// argument is evaluated; arguments are evaluated left to right.
//
// replace refuses a result above the 256 MiB collection safety limit before building it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not one of the family's names.
[[nodiscard]] FamilyOutcome string_function(const CypherExecutor& executor, std::string_view name,
                                            std::span<const Expression> args, const ResultRow& row);

// The pieces of `text` cut at `delimiter` as split() gives them: one empty piece for an empty
// text, one character each for an empty delimiter, else every piece between non-overlapping
// occurrences, empty ones included. The pieces view `text`.
[[nodiscard]] std::vector<std::string_view> split_text(std::string_view text,
                                                       std::string_view delimiter);

}  // namespace tarnel::engine::cypher
