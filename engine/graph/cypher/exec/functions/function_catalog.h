#pragma once
// The function catalog: one entry for each of the 126 function names users can call (114 scalar
// and 12 aggregate), grouped by category in a fixed order. SHOW FUNCTIONS lists it as it stands;
// dispatch never reads it.
//
// A signature reads name(parameter :: TYPE, ...) :: TYPE, a trailing "?" marking a result that
// may be null. Categories: "string", "numeric", "temporal", "graph", "collection", "spatial",
// "timeseries", "vector", "utility", "aggregate".

#include <span>
#include <string_view>

namespace tarnel::engine::cypher {

struct FunctionInfo {
  std::string_view name;  // the canonical, mixed-case form
  std::span<const std::string_view> aliases;
  std::string_view category;
  std::string_view description;
  std::string_view signature;
};

// The catalog in its fixed order. The entries live for the whole process.
[[nodiscard]] std::span<const FunctionInfo> function_catalog();

}  // namespace tarnel::engine::cypher
