#pragma once
// Switching a loaded graph between the memory and mapped storage modes in place.
//
// The node and edge slot graph and every per-type column store move to the new backend
// unchanged. A graph is never converted to or from the disk mode in place.
//
// Requires: the caller holds the graph exclusively.

#include <string>

#include "engine/base/result.h"
#include "engine/graph/core/storage_mode.h"

namespace tarnel::engine {

struct DirGraph;

// The mode of the graph's backend, looked through: memory, mapped or disk.
[[nodiscard]] StorageMode current_storage_mode(const DirGraph& graph);

// Switches to `target`; a no-op when the graph is already in it. Refuses (leaving the graph as it
// was) a disk-mode directory and a switch to disk, with the message texts of the load options, and
// a backend that does not own its slot graph (an overlay or a wrapper). On success records the
// target in the graph's storage-mode setting.
[[nodiscard]] Result<void, std::string> set_storage_mode(DirGraph& graph, StorageMode target);

}  // namespace tarnel::engine
