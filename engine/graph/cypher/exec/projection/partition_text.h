#pragma once
// The text by which window functions put rows into partitions: the texts of the row's partition
// values joined by the byte 0x1F. Numbers print their digits (an integral float with ".0", so 1
// and 1.0 differ), texts print themselves unquoted (so "1" and 1 meet), Null prints "null",
// containers and graph elements their display text.

#include <span>
#include <string>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

// The partition text of one value.
[[nodiscard]] std::string partition_value_text(const Value& value);

// The joined texts of a row's partition values.
[[nodiscard]] std::string partition_text(std::span<const Value> values);

}  // namespace tarnel::engine::cypher
