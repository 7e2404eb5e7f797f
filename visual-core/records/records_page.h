#pragma once
// Records pages: chosen fields of chosen nodes as a table of bounded cells, read without changing
// the shared view. Nodes are named by handle (session generation and engine node index); fields are
// stored properties (`fields`) followed by the request's field references (`field_refs`), each a
// column in that order.
//
// A page holds at most 500 rows from position `offset`. Slots, visibility, the stamp and a copy of
// the derived column values are read under the view's read lock; cells are computed from the graph
// after the lock is released, so a long page never holds up a writer. Rows are added while the
// running size (16,384 bytes reserved for everything but the rows, then each row's JSON and its
// separator) stays within 2 MiB; the whole page is measured once more at the end.
//
// A handle whose node is not loaded is no refusal: its slot is null, it is not visible, and its
// cells come from the graph as for any other node.
//
// Thread safety: takes the session's read lock only; any thread may call it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/record_table.h"
#include "visual-core/model/request.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

inline constexpr std::size_t kRecordsMaxHandles = 5000;
inline constexpr std::size_t kRecordsMaxColumns = 32;
inline constexpr std::uint32_t kRecordsMaxRows = 500;
inline constexpr std::size_t kRecordsFieldNameMaxBytes = 256;
inline constexpr std::uint64_t kRecordsMaxBytes = 2'097'152;
inline constexpr std::uint64_t kRecordsReservedBytes = 16'384;

inline constexpr std::string_view kRecordsTooManyText =
    "records allow at most 5000 handles and 32 fields";
inline constexpr std::string_view kRecordsFieldNameText = "field names must contain 1–256 bytes";
inline constexpr std::string_view kRecordsGenerationText =
    "node handle belongs to a different session generation";
inline constexpr std::string_view kRecordsCeilingText = "record response exceeds its byte ceiling";
inline constexpr std::string_view kRecordsMissingSemantics =
    "missing means absent in this snapshot; storage may have erased source null/absence "
    "distinctions";

// The page of `request`, or a refusal with one of the texts above.
[[nodiscard]] std::expected<RecordTable, CoreError> records_page(const Session& session,
                                                                 const RecordsRequest& request);

// Every entry of `fields` as a property reference, then every entry of `field_refs`, in order.
[[nodiscard]] std::vector<FieldRef> records_columns(const RecordsRequest& request);

}  // namespace tarnel::visual
