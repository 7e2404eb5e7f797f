#pragma once
// Checks, at open, of the count-record fields that the writers of a disk graph act on.
//
// Inserts reuse the stored free node indexes and hand out `next_edge_idx` as the next edge index,
// so a damaged count record could make an insert write past the slot array, overwrite a live node,
// hand one index out twice, or give a new edge an index whose endpoint record belongs to another
// edge. The lists are checked against the opened arrays once, in time linear in their length.

#include <cstdint>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/storage/disk/disk_arrays.h"

namespace tarnel::engine {

// Every free node slot is below the stored slot count, names a slot that is not live, and occurs
// once; `next_edge_idx` is not below the stored endpoint count (the arrays loader refuses one past
// it). An invalid-data error names the first misfit.
[[nodiscard]] Status<IoError> check_disk_graph_counts(
    const DiskArrays& arrays, const std::vector<std::uint32_t>& free_node_slots,
    std::uint32_t next_edge_idx);

}  // namespace tarnel::engine
