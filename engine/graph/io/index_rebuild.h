#pragma once
// The declared index and constraint key lists of a loaded graph, put in canonical order, and the
// in-memory indexes built from them.
//
// Both loaders normalise the lists, which marks the indexes pending; only a container load that
// does not defer the rebuild then clears the mark and calls `rebuild_indexes`. While the mark is
// set the key lists are the only record of which indexes exist.
//
// Every function here requires the caller to hold the only reference to the graph (the loading
// thread, or a writer holding the graph exclusively).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"

namespace tarnel::engine {

struct DirGraph;

// Sorts and de-duplicates the four key lists (composite property lists sorted too; unique
// constraint property lists kept in declared order) and sets `index_rebuild_pending`.
void normalize_index_key_lists(DirGraph& graph);

// Builds every declared property, composite and range index and unique-key map. The caller
// clears `index_rebuild_pending` first. Fails only on an interner collision.
[[nodiscard]] Result<void, EngineError> rebuild_indexes(DirGraph& graph);

// Each builds one index from the type's nodes and installs it, replacing an index under the same
// key; when the graph's indexes are pending they are all rebuilt first.
[[nodiscard]] Result<void, EngineError> build_property_index(DirGraph& graph,
                                                             std::string_view node_type,
                                                             std::string_view property);
[[nodiscard]] Result<void, EngineError> build_composite_index(
    DirGraph& graph, std::string_view node_type, const std::vector<std::string>& properties);
[[nodiscard]] Result<void, EngineError> build_range_index(DirGraph& graph,
                                                          std::string_view node_type,
                                                          std::string_view property);

// The name the property is stored under ("id" or "title" for the type's declared aliases, else
// unchanged) and its interned key.
[[nodiscard]] Result<std::pair<std::string, InternedKey>, EngineError> resolve_index_property(
    DirGraph& graph, std::string_view node_type, std::string_view property);

}  // namespace tarnel::engine
