#pragma once
// The parameters of one query run, by name: what `$name` in a query text stands for. The checks
// and rewrites of a parsed query, the optimiser and the executor all read them; lookups take a
// string view without building a string.

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/datatypes/value.h"
#include "engine/graph/storage/string_hash.h"

namespace tarnel::engine::cypher {

using QueryParams = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;

}  // namespace tarnel::engine::cypher
