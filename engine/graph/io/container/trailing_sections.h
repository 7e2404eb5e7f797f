#pragma once
// The optional sections at the end of a single-file container, read in their fixed order:
// "embeddings", "timeseries", "secondary_labels", "vector_index", "text_index". A size of 0 means
// the section is absent and takes no bytes.
//
// The first three carry graph data: any fault in them fails the load. The last two are search
// indexes the engine can rebuild: past the section reader's bounds and digest checks, any fault in
// them (bad zstd data, a wrong header, an entry that fails its checks) leaves the index or the
// whole section out without a message. Compact payloads are decompressed keeping at most 2^31
// bytes (2^31 + 12 for the index sections, whose header precedes the payload) and only counting
// the rest, so an oversize payload is refused with its exact length without the host reserving
// it.
//
// What the sections hold goes into the graph: the embedding stores and the time-series store are
// replaced as a whole, the secondary labels as their decoder says, and each valid vector or text
// index is installed into the stores and the text-index map the graph then holds.

#include <cstdint>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/io/container/text_index_section.h"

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

// Reads the five sections from `cursor` (positioned after the column sections). `core_version`
// is the container's core data version: embeddings written before version 3 are refused.
// `text_index_skip` names the (node type, property) pairs whose text index must not be restored.
// The secondary labels decompress to at most `output_limit` bytes (the load-memory ceiling when
// the caller has one); the compact sections keep their 2^31 byte envelope.
[[nodiscard]] Status<IoError> load_portable_sidecar_sections(
    std::uint32_t core_version, DirGraph& graph, SectionCursor& cursor,
    const TrailingSectionSizes& sizes, const TextIndexSkipSet& text_index_skip,
    std::uint64_t output_limit = codec::kSectionOutputLimit);

// The refusal of embeddings saved before per-vector provenance existed.
[[nodiscard]] IoError older_embedding_format_error();

}  // namespace tarnel::engine
