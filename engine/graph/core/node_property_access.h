#pragma once
// Node property reads as queries see them: a name may be a stored property, the built-in id or
// title, a type's declared id or title field, the type name ("label", "type", "node_type"), the
// title ("name"), or a spatial property that the type's spatial configuration derives from stored
// ones ("location", "geometry", named points and shapes).
//
// Order of a read by name: "id" and "title" always read the built-in fields (the id from the
// record, else the store's mapped base, else its typed id column; the title from the record, else
// the typed title column, else the mapped base). Then a stored property wins; only when none is
// stored do the derived names answer. Absent properties read as Null.
//
// A node type key missing from the interner is the interner's internal error.
//
// Thread safety: all reads take the graph and the view by shared reference and may run on many
// threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/datatypes/value.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine {

struct DirGraph;

// Text-test result of a stored cell.
enum class CellTextMatch { False, True, Absent };

// The property `name` (key = its `InternedKey`, computed by the caller); Null when absent.
[[nodiscard]] std::expected<Value, EngineError> node_property_value_by_name(const NodeView& view,
                                                                            std::string_view name,
                                                                            InternedKey key,
                                                                            const DirGraph& graph);
// The same after the type's declared id and title fields are mapped to "id" and "title".
[[nodiscard]] std::expected<Value, EngineError> node_property_value(const NodeView& view,
                                                                    std::string_view name,
                                                                    const DirGraph& graph);

// Appends the view's stored properties with their names, reserved names left out; true when some
// key had no name in the interner.
[[nodiscard]] std::expected<bool, EngineError> named_stored_properties(NamedProperties& out,
                                                                       const NodeView& view,
                                                                       const DirGraph& graph);

// The node's property names, ascending by bytes, each once: "id", "title", "type", the stored
// names, the type's declared title and id fields when the node has those values, and for columnar
// nodes the derived names that the type's metadata lists and that have a value.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> node_property_names(
    const NodeView& view, const DirGraph& graph);

// Adds `name` to `names` when it is not reserved and the node has a non-null value for it.
[[nodiscard]] std::expected<void, EngineError> add_present_name(const NodeView& view,
                                                                const DirGraph& graph,
                                                                PropertyNameSet& names,
                                                                std::string_view name);

// `node_property_names` of the node at `node`; none when it does not exist.
[[nodiscard]] std::expected<std::optional<std::vector<std::string>>, EngineError> node_keys(
    const DirGraph& graph, std::uint32_t node);

// Whether the stored text of (row, key) equals `text` (or one is the one-element list form ["x"]
// of the other), comparing in place; absent when the row has no value for the key.
[[nodiscard]] CellTextMatch column_store_cell_matches_text(const ColumnStore& store,
                                                           std::uint32_t row, InternedKey key,
                                                           std::string_view text);

}  // namespace tarnel::engine
