#pragma once
// Type schemas: per node type, the ordered property keys, each with a 16-bit slot that is the
// column index in the type's column stores.
//
// Keys are only ever appended, so a slot once handed out never changes. A schema is shared through
// `TypeSchemaHandle` by the graph's type schema table and every column store of the type; a holder
// that must add a key while the schema is shared first takes a private copy
// (`make_schema_private`). A published schema is read concurrently; inserting needs the only
// reference.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/datatypes/interner.h"

namespace tarnel::engine {

inline constexpr std::size_t kMaxSchemaKeys = 65'536;

class TypeSchema {
 public:
  [[nodiscard]] const std::vector<InternedKey>& keys() const { return keys_; }
  [[nodiscard]] std::size_t size() const { return keys_.size(); }
  [[nodiscard]] std::optional<std::uint16_t> slot_of(InternedKey key) const {
    const auto it = slots_.find(key.value());
    if (it == slots_.end()) return std::nullopt;
    return it->second;
  }

  // The key's slot, appending the key when absent. None, with nothing changed, when the schema
  // already holds 65,536 keys and the key is not among them (slots are 16-bit).
  std::optional<std::uint16_t> keyset_insert_u64(InternedKey key);

 private:
  std::vector<InternedKey> keys_;
  std::unordered_map<std::uint64_t, std::uint16_t, InternedKeyHash> slots_;
};

using TypeSchemaHandle = std::shared_ptr<TypeSchema>;

// Copies the schema when the handle is not its only holder (copy on write).
TypeSchema& make_schema_private(TypeSchemaHandle& schema);

}  // namespace tarnel::engine
