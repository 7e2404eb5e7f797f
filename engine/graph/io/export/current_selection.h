#pragma once
// The engine's node selection as the exporters take it: a stack of levels, each level a list of
// groups, each group a parent key (a node index, or none for the level's top group) with a list
// of node indices. Groups keep the order in which they were first inserted; a later insert under
// the same key replaces that group's list in place.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarnel::engine {

struct SelectionLevel {
  // (parent key, node indices); the parent key is none for the no-parent group.
  std::vector<std::pair<std::optional<std::uint32_t>, std::vector<std::uint32_t>>> groups;
};

struct CurrentSelection {
  std::vector<SelectionLevel> levels;  // the last one is the most recently added
};

// A selection with one empty level.
[[nodiscard]] CurrentSelection current_selection_new();

// Stores `nodes` under `parent` in `level`, replacing the list already stored under that key.
void selection_level_insert(SelectionLevel& level, std::optional<std::uint32_t> parent,
                            std::vector<std::uint32_t> nodes);

// The node lists of the level's groups concatenated, groups in order, each list in its own order.
[[nodiscard]] std::vector<std::uint32_t> selection_level_node_indices(const SelectionLevel& level);

}  // namespace tarnel::engine
