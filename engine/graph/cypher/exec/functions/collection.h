#pragma once
// The collection family of scalar functions: size, length, coalesce, reverse, head, last and
// range (range.h).
//
// size and length count a list's elements, a map's entries or a text's characters (texts are not
// read as lists here); length also gives a path's hop count, read straight from the row when its
// argument is a bare path variable. coalesce stops at the first value that is not Null. head and
// last read list-shaped text as a list; reverse reverses lists, list-shaped text and the
// characters of any other value's text form. Kinds a function does not handle give Null; errors
// are kept for argument counts and range's guards. Arity is checked before any argument is
// evaluated.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not one of the family's names.
[[nodiscard]] FamilyOutcome collection_function(const CypherExecutor& executor,
                                                std::string_view name,
                                                std::span<const Expression> args,
                                                const ResultRow& row);

}  // namespace tarnel::engine::cypher
