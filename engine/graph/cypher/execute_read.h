#pragma once
// `execute_read`: the one read-only entry of the query language. It takes a graph, a query text
// and the caller's options, and returns the rows or an `EngineError`.
//
// On the way it consults the process-wide plan cache (bypassed when parameters, a skip set or
// property codecs are given), parses through the parse cache, writes label and type parameters
// into the query, checks that every parameter the query reads is present, decodes the literals the
// caller's property codecs translate, checks variable scopes and the node types and property keys
// of patterns (a `Schema` error), rewrites text_score() calls and has their texts embedded (never
// under EXPLAIN; a plan with embedded texts is not cached), optimises, stores the plan, refuses
// queries that write (except under EXPLAIN), and then renders the EXPLAIN rows or runs the plan;
// the result columns that plainly read a property with a codec are encoded back. A failed run is
// reported as `Cancelled` when the caller's cancel flag is set, `CypherTimeout` once the deadline
// has passed, and `CypherExecution` otherwise. Preparation warnings are written to standard error
// as "warning: {}" lines, on a cache hit again, and lead the result's warnings.
//
// The steps are the module's folders, in the order a query travels through them: parser/ (text to
// the tree of ast/), binder/ (parameters, codecs, scope and node-type checks, lint, the
// text_score rewrite), optimizer/ (passes and the plan cache, EXPLAIN), exec/ (the run), which
// calls out to exec/functions/ and procedures/; values/ and geometry/ serve the stages above them.
//
// Thread safety: any number of threads may call it, for one graph or many. It never writes to the
// graph; the only shared state it touches is the two caches, each behind its own lock, never both
// at once. Blocking: the whole query runs on the calling thread (the run may use the query pool).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/load_csv/csv_import_policy.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct PropertyCodec;
class TextEmbedder;

struct ExecuteOptions {
  // The run's work budget; none means only the engine's safety ceilings apply.
  std::optional<std::uint64_t> max_work_units;
  // At most this many rows are returned, with a warning when rows are dropped.
  std::optional<std::uint64_t> row_limit;
  // Whether that warning is also written to standard error. A caller that reports the cut in its
  // own answer turns it off: the warning names an option its users may not have.
  bool announce_row_limit = true;
  // What LOAD CSV may read.
  CsvImportPolicy csv_import;
  Deadline deadline;
  // Borrowed; none stands for no parameters.
  const QueryParams* parameters = nullptr;
  // Optimiser passes to skip, by row name; borrowed.
  const NameSet* disabled_passes = nullptr;
  // Translations between the caller's texts and stored property values; borrowed.
  const std::vector<PropertyCodec>* property_codecs = nullptr;
  // The model that embeds the query texts of text_score() calls; none fails such a query.
  std::shared_ptr<TextEmbedder> embedder;
  // Another thread may set it to stop the run.
  std::optional<CancelFlag> cancel_flag;
  // Marks a plain property-projecting RETURN for evaluation by the result's reader; part of the
  // plan's cache key.
  bool lazy_return = false;
  // Lets the run spread large scans over the query thread pool.
  bool parallel = false;
};

[[nodiscard]] Result<QueryResult, EngineError> execute_read(const DirGraph& graph,
                                                            std::string_view query_text,
                                                            const ExecuteOptions& options);

// The read-only refusal of a writing query.
inline constexpr std::string_view kReadOnlyRefusal =
    "execute_read called with a mutation query (CREATE/SET/DELETE/REMOVE/MERGE, CREATE INDEX/DROP "
    "INDEX) \u2014 use execute_mut against a mutable graph view";

// Whole milliseconds from `from` to `to`; 0 when `to` is earlier.
[[nodiscard]] std::uint64_t elapsed_ms_between(Deadline::TimePoint from, Deadline::TimePoint to);

}  // namespace tarnel::engine::cypher
