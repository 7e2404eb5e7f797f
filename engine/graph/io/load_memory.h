#pragma once
// The load-memory estimate of a single-file container and the refusal of a load over its ceiling.
//
// The estimate is read from the graph metadata record alone (row counts and column types of the
// column sections, the declared index and constraint key lists, the compressed section sizes), so
// a load can be refused before anything is decompressed. It is coarse and errs high on the peak;
// its per-row constants are fixed.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/io_error.h"
#include "engine/base/result.h"

namespace tarnel::engine {

namespace records {
struct FileMetadata;
struct PortableColumnSection;
}  // namespace records

// How the refusal names the ceiling's option, beside the environment variable; a front end that
// takes the ceiling by another name puts its own in place of this text.
inline constexpr std::string_view kMaxLoadBytesOption = "LoadOptions::max_load_bytes";

struct LoadEstimate {
  std::uint64_t index_term = 0;      // bytes to build the declared indexes
  std::uint64_t rows_term = 0;       // node rows and their columns, or the compressed total
  std::uint64_t transient_term = 0;  // held while the largest section decompresses
  std::uint64_t node_rows = 0;       // total row count over all column sections
  std::uint64_t index_count = 0;     // entries of the four declared key lists
};

[[nodiscard]] LoadEstimate estimate_load_memory(const records::FileMetadata& metadata);

// Bytes per row of one index over `properties` of `node_type`.
[[nodiscard]] std::uint64_t index_row_cost(
    const std::vector<records::PortableColumnSection>& sections, std::string_view node_type,
    const std::vector<std::string_view>& properties);

// The estimated peak (without the index term when the rebuild is deferred), or an OutOfMemory
// error explaining the estimate when the peak is above `ceiling`.
[[nodiscard]] Result<std::uint64_t, IoError> check_load_memory(
    const records::FileMetadata& metadata, std::uint64_t ceiling, bool defer_index_rebuild);

}  // namespace tarnel::engine
