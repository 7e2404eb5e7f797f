/*
 * Sets up the context of a query run and offers the small helpers that clause code calls on it:
 * stop checks, scan contexts and the lists of warnings and diagnostics. Construction borrows the
 * graph and parameters and, where the backend grants one, takes a read scope that is released with
 * the executor. A nested executor is built the same way and then receives the parent's shared
 * state.
 */
#include "engine/graph/cypher/exec/cypher_executor.h"

#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {

// Defined here so that the header needs only a forward declaration of it.
struct CypherExecutor::ReadPin {
  KeepAliveArena::ReadScope scope;
};

CypherExecutor::CypherExecutor(const DirGraph& graph, const QueryParams& params,
                               Deadline deadline_at)
    : deadline(deadline_at), graph_(&graph), params_(&params) {
  // No scope means nothing to pin, and read_pin_ stays null.
  if (auto scope = arena_begin_read(graph.backend)) {
    read_pin_ = std::make_unique<ReadPin>(ReadPin{std::move(*scope)});
  }
}

// Has to be defined where ReadPin is complete, since destroying the unique_ptr deletes it.
CypherExecutor::~CypherExecutor() = default;

const InternedKeySet& CypherExecutor::alias_keys() const {
  return alias_keys_.get([this] {
    InternedKeySet keys;
    // Either table may be absent. A field name used by several types, or by both tables, ends up
    // in the set once.
    for (const auto* table : {graph_->id_field_aliases.get(), graph_->title_field_aliases.get()}) {
      if (table == nullptr) continue;
      for (const auto& [type, field] : *table) keys.insert(InternedKey::of(field));
    }
    return keys;
  });
}

std::unique_ptr<CypherExecutor> new_cypher_executor(const DirGraph& graph,
                                                    const QueryParams& params, Deadline deadline) {
  return std::make_unique<CypherExecutor>(graph, params, deadline);
}

// The budget and node values are shared pointers, so work charged in the body counts against the
// parent's budget. The constructor also takes a read scope of its own.
std::unique_ptr<CypherExecutor> new_nested_executor(const CypherExecutor& parent) {
  auto nested = new_cypher_executor(parent.graph(), parent.params(), parent.deadline);
  nested->cancel = parent.cancel;
  nested->streaming = parent.streaming;
  nested->parallel = parent.parallel;
  nested->work_budget = parent.work_budget;
  nested->node_values = parent.node_values;
  return nested;
}

std::optional<std::string> check_deadline_or_cancel(const CypherExecutor& executor,
                                                    std::uint64_t row_index) {
  // Cancellation is tested only at these points too: rows 0, 4096, 8192 and so on. A loop must
  // therefore pass a running index; one that starts at 1 first checks at row 4096.
  if (!is_stop_check_point(row_index)) return std::nullopt;
  return stop_condition_error(executor.deadline, executor.cancel);
}

Status<EngineError> check_stop(const CypherExecutor& executor, std::uint64_t row_index) {
  if (auto stop = check_deadline_or_cancel(executor, row_index)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }
  return {};
}

// The graph and parameters are passed as pointers, so the context must not outlive them.
ScanContext executor_scan_context(const CypherExecutor& executor) {
  ScanContext context;
  context.graph = &executor.graph();
  context.deadline = executor.deadline;
  context.params = &executor.params();
  context.cancel = executor.cancel;
  context.parallel = executor.parallel;
  return context;
}

void executor_push_warning(CypherExecutor& executor, std::string text) {
  executor.warnings.add(std::move(text), /*announce=*/true);
}

void executor_merge_warning(CypherExecutor& executor, std::string text) {
  executor.warnings.add(std::move(text), /*announce=*/false);
}

std::vector<std::string> executor_take_warnings(CypherExecutor& executor) {
  return executor.warnings.take();
}

void executor_record_diagnostic(CypherExecutor& executor, RetrievalDiagnostic record) {
  executor.diagnostics.add(std::move(record));
}

std::vector<RetrievalDiagnostic> executor_take_diagnostics(CypherExecutor& executor) {
  return executor.diagnostics.take();
}

}  // namespace tarnel::engine::cypher
