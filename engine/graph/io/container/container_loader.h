#pragma once
// The loader of a single-file graph container (.trn) whose header has been checked.
//
// Order of work: the header fields (codec tag, metadata length, core data version), the metadata
// JSON, the load-memory refusal (before anything is decompressed), the storage mode, the
// topology section decoded under this load's own name table, the graph object with its type
// index, the column sections and node columnarisation, the trailing sections, then the switch to
// the storage mode the caller asked for or else the file records. A failure at
// any step releases everything built and returns only the error: no half-built graph is handed
// out. The graph keeps no reference to the container's bytes.
//
// The topology payload is decompressed keeping at most 2^31 bytes and counting the rest, so a
// small hostile section cannot make the host reserve more than the payload envelope allows.
//
// Runs on the calling thread, with help: a large topology decompresses on a thread of its own
// while its runs decode on the load arena and its digest is checked there, and the column sections
// decompress there once the topology's payload is gone; the outcome, and the first failure
// reported, are those of the order above. The name table is installed for this thread only while
// the topology decodes.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/graph/io/load_options.h"

namespace tarnel::engine {

struct DirGraph;

inline constexpr std::size_t kMaxColumnSections = 1'000'000;

// Loads the container in `bytes`; `version_label` ("v5" or "v6") names the file in messages.
// Errors are of kind InvalidData unless another kind is named: the load-memory refusal and a
// topology whose slots the host cannot allocate (OutOfMemory), and a request for disk mode
// (InvalidInput).
[[nodiscard]] Result<std::shared_ptr<DirGraph>, IoError> load_portable_graph(
    std::span<const std::uint8_t> bytes, std::string_view version_label,
    const LoadOptions& options);

}  // namespace tarnel::engine
