/*
 * Builds node and relation records whose type and property names are interned into the interner
 * passed in, moving the values out of the caller's list. The first name that fails to intern ends
 * the build, and names interned before it stay in the interner.
 */
#include "visual-core/output/captured_records.h"

#include "engine/base/result.h"

namespace tarnel::visual {

std::expected<engine::NodeRecord, engine::EngineError> node_record_new(
    engine::Value id, engine::Value title, std::string_view node_type, NamedValues properties,
    engine::StringInterner& interner) {
  TARNEL_TRY(const engine::InternedKey type, interner.intern(node_type));
  engine::OwnProperties own;
  own.reserve(properties.size());
  for (auto& [name, value] : properties) {
    TARNEL_TRY(const engine::InternedKey key, interner.intern(name));
    // A name given twice keeps its last value here, whereas `edge_record_new` appends both pairs
    // to its list.
    own.insert_or_assign(key, std::move(value));
  }
  return engine::NodeRecord(std::move(id), std::move(title), type, std::move(own));
}

std::expected<engine::EdgeRecord, engine::EngineError> edge_record_new(
    std::string_view relation_type, NamedValues properties, engine::StringInterner& interner) {
  TARNEL_TRY(const engine::InternedKey type, interner.intern(relation_type));
  engine::PropertyList list;
  list.reserve(properties.size());
  for (auto& [name, value] : properties) {
    TARNEL_TRY(const engine::InternedKey key, interner.intern(name));
    list.emplace_back(key, std::move(value));
  }
  return engine::EdgeRecord{engine::EdgeProperties(std::move(list)), type};
}

}  // namespace tarnel::visual
