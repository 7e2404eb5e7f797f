#pragma once
// Before a walk over every edge of a graph opened from a directory: the mapped endpoint array the
// walk reads is brought into the process's page tables by one request, where the walk would
// otherwise stop at a fault on every page (or every few pages) it reads first. The files are most
// often in the page cache already, and then the faults, not the reading, are what the first walk
// after opening costs. Other graphs, and arrays held in memory, are left as they are.
//
// Advice only: a refusal, or pages the system later takes back, change no result.

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::algorithms {

void map_stored_edges_ahead(const DirGraph& graph);

}  // namespace tarnel::engine::algorithms
