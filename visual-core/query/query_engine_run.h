#pragma once
// The one place where the viewer runs a Cypher text. Every run gets the viewer's fixed work budget
// of 2,000,000 units, the caller's row limit and parameters, a deadline of now plus the caller's
// time-out (no deadline for a time-out of zero or when that sum does not fit the clock), and the
// time-out's stop flag, which ends the run as cancelled once the server stops. The engine's read
// path refuses every writing statement; that refusal, like any other engine failure (syntax,
// time-out, work budget, types), comes back as the Query kind of `CoreError`, shown "query failed:
// {}".
//
// Thread safety: any number of threads may run queries on one shared graph.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "engine/base/deadline.h"
#include "engine/graph/cypher/binder/query_params.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "visual-core/model/core_error.h"
#include "visual-core/session/session.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

// The work budget of every viewer query.
inline constexpr std::uint64_t kQueryWorkUnits = 2'000'000;

// Runs `text` read-only on `graph`. The result is the engine's, unchanged.
[[nodiscard]] std::expected<engine::cypher::QueryResult, CoreError> query_engine_run(
    const engine::DirGraph& graph, std::string_view text,
    const engine::cypher::QueryParams& parameters, QueryTimeout timeout,
    std::optional<std::uint64_t> row_limit);

// Whole milliseconds from `from` to `to`, held at the largest u32; 0 when `to` is earlier.
[[nodiscard]] std::uint32_t query_elapsed_ms(engine::Deadline::TimePoint from,
                                             engine::Deadline::TimePoint to);

}  // namespace tarnel::visual
