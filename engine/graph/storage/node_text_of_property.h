#pragma once
// The text a node gives for one property, as the text index and text scoring read it.

#include <optional>
#include <string>
#include <string_view>

#include "engine/datatypes/interner.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

// The property `property` (whose key is `key`) of a node of type `type_name`: a String unchanged;
// a List whose elements are all Strings or Nulls, its Strings joined by single spaces (Nulls
// skipped); nothing for any other value, a List holding anything else, or no value. Never fails.
[[nodiscard]] std::optional<std::string> node_text_of_property(const NodeView& view,
                                                               std::string_view type_name,
                                                               std::string_view property,
                                                               InternedKey key);

}  // namespace tarnel::engine
