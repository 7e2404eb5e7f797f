#pragma once
// Reading a procedure's configuration map. Alias keys: "relationship" and "connection_types" name
// the same setting, and "node_types" fills "node_type"; the configuration check mirrors them before
// it reads the map, so either spelling works.
//
// Pure function over a map the caller owns.

#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

// Copies the value of `source` under `target` when the map has `source` but not `target`;
// otherwise leaves the map as it is.
void mirror_config_key(PropMap& config, std::string_view source, std::string_view target);

// A yes/no option of an analysis procedure: true only when `key` is present and holds the Boolean
// true; an absent key or a value of any other kind reads as false.
[[nodiscard]] bool config_bool(const PropMap& config, std::string_view key);

}  // namespace tarnel::engine::cypher
