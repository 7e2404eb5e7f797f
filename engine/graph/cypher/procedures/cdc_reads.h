#pragma once
// The read procedures of a graph's change log: db.cdc.status, db.cdc.current, db.cdc.earliest and
// db.cdc.query. Capture is switched on and filled by the write path; these only read. With capture
// off only db.cdc.status answers (enabled false); the others fail naming themselves.
//
// The snapshot and the read each take the log's mutex once and copy what they need; rows are
// built after it is released. A change published between the two is read when it is above the
// read position.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cdc/cdc_log.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/procedures/cdc_selectors.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

class CypherExecutor;

// The log's state at one moment. `enrichment` 2 means the graph has no log (the other fields are
// then zero).
struct CdcStatus {
  std::uint64_t epoch = 0;
  std::uint64_t capacity = 0;
  std::uint64_t buffered = 0;
  std::uint64_t earliest = 0;  // the oldest retained seq, else next_seq
  std::uint64_t current = 0;   // next_seq - 1
  std::uint8_t enrichment = 2;
};

[[nodiscard]] CdcStatus cdc_status_snapshot(const DirGraph& graph);

// The rows of one db.cdc.* read procedure. `written_keys` are the call's parameter names in the
// order the query wrote them, so an unknown one is reported as the user sees it first.
[[nodiscard]] Result<std::vector<ResultRow>, EngineError> execute_cdc_read(
    const CypherExecutor& executor, std::string_view name, const PropMap& params,
    std::span<const std::string> written_keys, std::span<const YieldItem> yield_items);

// Fails on the first key that is not accepted.
[[nodiscard]] Result<void, std::string> reject_unknown_params(
    std::string_view name, std::span<const std::string> keys,
    std::span<const std::string_view> accepted);

// Copies of the changes after `after_seq` that pass the selectors, oldest first, at most `cap`;
// nothing when the graph has no log.
[[nodiscard]] std::vector<ChangeEvent> cdc_read_changes(const DirGraph& graph,
                                                        std::uint64_t after_seq,
                                                        std::optional<std::uint64_t> cap,
                                                        const std::vector<CdcSelector>& selectors);

// One row per change, in order, with the YIELD columns of db.cdc.query.
[[nodiscard]] std::vector<ResultRow> cdc_change_rows(const std::vector<ChangeEvent>& changes,
                                                     std::span<const YieldItem> yield_items,
                                                     std::uint64_t epoch);

}  // namespace tarnel::engine::cypher
