/*
 * Mirrors one option key onto another and reads Boolean options, both through prop_map_lookup on
 * the caller's map.
 */
#include "engine/graph/cypher/binder/config_keys.h"

namespace tarnel::engine::cypher {

void mirror_config_key(PropMap& config, std::string_view source, std::string_view target) {
  if (prop_map_lookup(config, target) != nullptr) return;
  const Value* value = prop_map_lookup(config, source);
  if (value == nullptr) return;
  // Copied first, because value points into the map that the next call changes.
  Value copy = *value;
  prop_map_set(config, target, std::move(copy));
}

bool config_bool(const PropMap& config, std::string_view key) {
  const Value* value = prop_map_lookup(config, key);
  return value != nullptr && value->kind() == ValueKind::Boolean && value->as_boolean();
}

}  // namespace tarnel::engine::cypher
