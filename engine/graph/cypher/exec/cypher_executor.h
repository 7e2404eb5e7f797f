#pragma once
// `CypherExecutor`: the context of one run of a planned query. Every clause executor, evaluator,
// procedure and parallel worker of the run receives it by reference.
//
// It carries what the caller decided for the run (row limit, deadline, cancel flag, work budget,
// CSV import policy, the streaming and parallel switches), borrows the graph and the parameters,
// owns the run's write-once caches, and collects warnings and retrieval diagnostics for the
// caller. Over a disk-backed graph it holds a read scope of the graph's keep-alive arena from
// construction until it is dropped, so records it reads stay valid for the whole run.
//
// Building: `new_cypher_executor`, then the caller sets the option fields below before the run.
// A nested executor (a CALL { } body) shares its parent's budget, cancel flag, switches and node
// values only; its row limit stays absent, its CSV policy Disabled, and its other caches and lists
// are its own.
//
// Thread safety: shared by reference with the query pool's workers during a parallel region. The
// option fields are read-only once the run starts; the warning and diagnostic lists change only
// under their own mutexes; the caches are write-once cells or independently locked shards; the
// budget's counter is atomic; the cancel flag is only read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/graph/cypher/exec/executor_messages.h"
#include "engine/graph/cypher/exec/expression/geometry_cache.h"
#include "engine/graph/cypher/exec/expression/node_value_cache.h"
#include "engine/graph/cypher/exec/functions/retrieval_slots.h"
#include "engine/graph/cypher/exec/load_csv/csv_import_policy.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/exec/write_once.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

using InternedKeySet = std::unordered_set<InternedKey, InternedKeyHash>;

class CypherExecutor {
 public:
  // Requires: `graph` and `params` outlive the executor.
  CypherExecutor(const DirGraph& graph, const QueryParams& params, Deadline deadline);
  ~CypherExecutor();
  CypherExecutor(const CypherExecutor&) = delete;
  CypherExecutor& operator=(const CypherExecutor&) = delete;

  [[nodiscard]] const DirGraph& graph() const { return *graph_; }
  [[nodiscard]] const QueryParams& params() const { return *params_; }
  // Whether the executor holds a read scope of a disk graph's keep-alive arena.
  [[nodiscard]] bool holds_read_pin() const { return read_pin_ != nullptr; }

  // The interned keys of every property name a node type declares as its id or title field;
  // built on first use.
  [[nodiscard]] const InternedKeySet& alias_keys() const;

  // Options, set by the caller before the run.
  std::optional<std::uint64_t> row_limit;
  CsvImportPolicy csv_import;
  Deadline deadline;
  std::shared_ptr<WorkBudget> work_budget = std::make_shared<WorkBudget>();
  std::optional<CancelFlag> cancel;
  bool streaming = true;
  bool parallel = false;

  // Write-once caches of the run.
  RetrievalSlots retrieval_slots;
  TextScoreSlot text_score_slot;
  GeometryCache geometry_cache;
  // The node values of the run, shared with nested executors (node_value_cache.h).
  std::shared_ptr<NodeValueCache> node_values = std::make_shared<NodeValueCache>();

  // Side lists, taken by the run's driver at the end.
  WarningList warnings;
  DiagnosticList diagnostics;

 private:
  struct ReadPin;

  const DirGraph* graph_;
  const QueryParams* params_;
  std::unique_ptr<ReadPin> read_pin_;
  LazyValue<InternedKeySet> alias_keys_;
};

// An executor with the defaults above; takes the disk read pin.
[[nodiscard]] std::unique_ptr<CypherExecutor> new_cypher_executor(const DirGraph& graph,
                                                                  const QueryParams& params,
                                                                  Deadline deadline);

// The executor of a CALL { } body run within `parent`.
[[nodiscard]] std::unique_ptr<CypherExecutor> new_nested_executor(const CypherExecutor& parent);

// None, the time-out text or "Query cancelled"; the clock is read only when the low 12 bits of
// `row_index` are zero.
[[nodiscard]] std::optional<std::string> check_deadline_or_cancel(const CypherExecutor& executor,
                                                                  std::uint64_t row_index);
// The same check as an execution error, for loops that stop with the run.
[[nodiscard]] Status<EngineError> check_stop(const CypherExecutor& executor,
                                             std::uint64_t row_index);

// The context of a node candidate scan run by this executor (no variables bound yet).
[[nodiscard]] ScanContext executor_scan_context(const CypherExecutor& executor);

// Warnings: each text is stored once. `executor_push_warning` also writes a new text to standard
// error as "warning: {}"; `executor_merge_warning` folds back a finished sub-run's warnings
// silently.
void executor_push_warning(CypherExecutor& executor, std::string text);
void executor_merge_warning(CypherExecutor& executor, std::string text);
[[nodiscard]] std::vector<std::string> executor_take_warnings(CypherExecutor& executor);

void executor_record_diagnostic(CypherExecutor& executor, RetrievalDiagnostic record);
[[nodiscard]] std::vector<RetrievalDiagnostic> executor_take_diagnostics(CypherExecutor& executor);

}  // namespace tarnel::engine::cypher
