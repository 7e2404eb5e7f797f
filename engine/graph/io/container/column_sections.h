#pragma once
// The column sections of a single-file container and the columnarisation of node records.
//
// For each node type with properties, one "columns:{type}" section holds a packed column store
// with one row per node of the type. Loading cuts each section and checks its row count against
// the type index in list order, stopping at the first failure. The sections cut decompress side
// by side on the load arena when the content sizes their zstd frames record add up to no more
// than one section may decompress to, else each just before it is installed. Then, in list
// order, each section's column directory is read for the column names, which are interned with its
// type name. Its store is loaded (spilling large columns under this load's spill directory): side
// by side with the others' on the load arena when the sections decompressed side by side, each
// just after its own decompression otherwise. The stores are installed as their types' column
// stores in list order, and the first failure in that order is returned (a store's before its
// type name's). Then every node of such a type drops its own property map and points at its row
// (its place in the type's node list); when the store holds anything its id and title become
// Null placeholders for the store's id and title columns.
//
// Runs on the loading thread, which holds the only reference to the graph; only the
// decompression and the stores' loads, which read the interner and write nothing of the graph,
// run on the load arena.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/codec/bounded_zstd.h"
#include "engine/base/io_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {

struct DirGraph;
class SectionCursor;
namespace records {
struct PortableColumnSection;
}

// The names of a column section's directory (reserved names skipped), in directory order.
// Failures: fewer than 4 bytes or a record cut short: "failed to fill whole buffer" (kind
// UnexpectedEof); "packed column store declares too many columns"; "invalid column name: {}";
// "packed column offset overflow"; "packed column '{}' is truncated" (kind InvalidData).
[[nodiscard]] Result<std::vector<std::string>, IoError> read_column_directory_names(
    std::span<const std::uint8_t> payload);

class ColumnPrefetch;

// Reads every column section and columnarises the node records. The graph's backend must be the
// Memory or Mapped backend built from the topology, and its type index must be filled.
// Failures: the section reader's and decompressor's errors, "column section {} for '{}' declares
// {} rows; topology has {}", the directory errors above and the packed store's errors. A section
// decompresses to at most `output_limit` bytes (the load-memory ceiling when the caller has one).
// `prefetch`, when given, is the decompression started ahead with the same cursor position,
// sections and limit.
[[nodiscard]] Status<IoError> load_portable_column_sections(
    DirGraph& graph, SectionCursor& cursor,
    const std::vector<records::PortableColumnSection>& sections,
    std::uint64_t output_limit = codec::kSectionOutputLimit, ColumnPrefetch* prefetch = nullptr);

// The column sections' decompression started ahead on the load arena, while the loader decodes
// the topology: the sections are cut from a copy of the cursor as the walk below cuts them, and,
// when they may decompress side by side, they do. The walk takes a section's result when it cut
// exactly the same bytes, and decompresses the section itself otherwise, so the outcome and the
// first failure reported are those of the walk alone. Destroying it waits for the work.
class ColumnPrefetch {
 public:
  ColumnPrefetch();  // nothing ahead
  // Requires: `cursor`'s bytes outlive this.
  ColumnPrefetch(const SectionCursor& cursor,
                 const std::vector<records::PortableColumnSection>& sections,
                 std::uint64_t output_limit = codec::kSectionOutputLimit);
  ~ColumnPrefetch();
  ColumnPrefetch(const ColumnPrefetch&) = delete;
  ColumnPrefetch& operator=(const ColumnPrefetch&) = delete;

  struct State;

 private:
  friend Status<IoError> load_portable_column_sections(
      DirGraph& graph, SectionCursor& cursor,
      const std::vector<records::PortableColumnSection>& sections, std::uint64_t output_limit,
      ColumnPrefetch* prefetch);

  std::unique_ptr<State> state_;
};

// The backend's column stores whose type key has a name in the graph's interner, with that name,
// in the backend's iteration order.
[[nodiscard]] std::vector<std::pair<std::string, ColumnStoreHandle>> column_stores_by_type_name(
    const DirGraph& graph);

}  // namespace tarnel::engine
