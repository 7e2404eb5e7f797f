#include "engine/graph/storage/type_schema.h"

namespace tarnel::engine {

std::optional<std::uint16_t> TypeSchema::keyset_insert_u64(InternedKey key) {
  if (auto slot = slot_of(key)) return slot;
  if (keys_.size() >= kMaxSchemaKeys) return std::nullopt;
  const auto slot = static_cast<std::uint16_t>(keys_.size());
  keys_.push_back(key);
  slots_.emplace(key.value(), slot);
  return slot;
}

TypeSchema& make_schema_private(TypeSchemaHandle& schema) {
  if (!schema) {
    schema = std::make_shared<TypeSchema>();
  } else if (schema.use_count() != 1) {
    schema = std::make_shared<TypeSchema>(*schema);
  }
  return *schema;
}

}  // namespace tarnel::engine
