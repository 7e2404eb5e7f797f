#pragma once
// The LOAD CSV batch driver: runs a query part whose first clause is LOAD CSV. It evaluates the
// source, turns it into a local path (web and other URL schemes are refused: the engine never
// reads over a network), authorises the path against the executor's import policy, opens the file
// and runs the rest of the part through the clause pipeline once per batch of records,
// concatenating the outputs.
//
// Batching is decided once, before the first record is read: while every clause after LOAD CSV
// acts on one row at a time, batches hold 1,000 records, so memory stays bounded whatever the file
// size. A clause that needs the whole input (an aggregate, DISTINCT, ORDER BY, SKIP, LIMIT, UNION,
// a fused plan clause, ...) makes the file one batch of at most 1,000,000 records; a larger file
// is refused rather than held. Data records are numbered from 1 across batches, the header not
// counted. The file is closed when the run ends, on every path.
//
// Each record becomes one row binding the clause's variable: a Map from header name to field
// with WITH HEADERS (a header the record does not reach is null, fields past the last header are
// dropped), else a List of the fields. A field is a String, an empty field null.
//
// Thread safety: runs on the calling thread; each batch's pipeline may use the query pool.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "engine/graph/cypher/exec/neighbour_executors.h"

namespace tarnel::engine::cypher {

struct PipelineOptions;

inline constexpr std::size_t kLoadCsvBatchRows = 1'000;
inline constexpr std::size_t kLoadCsvMaxHeldRows = 1'000'000;

// Why the clauses after the leading LOAD CSV of `clauses` need the whole file at once: the reason
// of the first clause that does, none when all of them act row by row.
[[nodiscard]] std::optional<std::string> load_csv_whole_input_reason(
    std::span<const Clause> clauses);

// The rest of `query` after its leading LoadCsv clause, run batch by batch with the pipeline's
// options (profile list, imported bindings, scope names). Requires: the first clause of `query`
// is LoadCsv. With a profile list, the LOAD CSV entry comes first, then the following clauses'
// entries summed over the batches by position.
[[nodiscard]] RowSetResult run_load_csv(CypherExecutor& executor, const CypherQuery& query,
                                        const PipelineOptions& options);

}  // namespace tarnel::engine::cypher
