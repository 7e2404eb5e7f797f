#pragma once
// The optional sections at the end of a single-file container, read in their fixed order:
// "embeddings", "timeseries", "secondary_labels", "vector_index", "text_index". A size of 0 means
// the section is absent and takes no bytes.
//
// The first three carry graph data: any fault in them fails the load. The last two are search
// indexes the engine can rebuild: once their bytes pass the section reader's bounds and digest
// checks, they are left out and rebuilt on first use. Compact payloads are decompressed keeping at
// most 2^31 bytes and only counting the rest, so an oversize payload is refused with its exact
// length without the host reserving it.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/io/sidecar_payloads.h"

namespace tarnel::engine {

struct DirGraph;
class SectionCursor;

struct TrailingSectionSizes {
  std::uint64_t embeddings = 0;
  std::uint64_t timeseries = 0;
  std::uint64_t secondary_labels = 0;
  std::uint64_t vector_index = 0;
  std::uint64_t text_index = 0;
};

// What the data sections held beyond the secondary labels, which go straight into the graph.
struct PortableSidecars {
  EmbeddingStores embeddings;
  TimeseriesStore timeseries;
};

// Reads the five sections from `cursor` (positioned after the column sections). `core_version`
// is the container's core data version: embeddings written before version 3 are refused.
// `text_index_skip` names the (node type, property) pairs whose text index must not be restored.
[[nodiscard]] Result<PortableSidecars, IoError> load_portable_sidecar_sections(
    std::uint32_t core_version, DirGraph& graph, SectionCursor& cursor,
    const TrailingSectionSizes& sizes,
    const std::set<std::pair<std::string, std::string>>& text_index_skip);

// The refusal of embeddings saved before per-vector provenance existed.
[[nodiscard]] IoError older_embedding_format_error();

}  // namespace tarnel::engine
