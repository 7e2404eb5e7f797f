#pragma once
// What the tests of containers whose node types have no column sections share: opening the
// written bytes in a storage mode, a value's text, and the column store the loader made for a type.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::map_columns_fixture {

using Props = std::vector<std::pair<std::string, Value>>;

inline std::string show(const Value& v) { return format_value(v, "%Y-%m-%d"); }

inline Result<std::shared_ptr<DirGraph>, IoError> load(
    const std::string& file, std::optional<StorageMode> mode = std::nullopt) {
  LoadOptions options;
  options.storage_mode = mode;
  return open_graph_bytes(fixtures::byte_span(file), options);
}

// The type's column store, none when its nodes kept their maps.
inline const ColumnStore* store_of_type(const DirGraph& g, std::string_view type) {
  const ColumnStoreHandle* handle =
      backend_column_store_get(g.backend, InternedKey::of(type).value());
  return handle != nullptr ? handle->get() : nullptr;
}

}  // namespace tarnel::engine::map_columns_fixture
