/*
 * Collects a run's retrieval diagnostics: adding searches and appends under one lock, so equal
 * records added by two workers at once are stored once, and taking leaves an empty list behind.
 */
#include "engine/graph/cypher/exec/executor_messages.h"

#include <algorithm>
#include <utility>

namespace tarnel::engine::cypher {

RetrievalDiagnostic retrieval_diag_default(std::string reason) {
  return RetrievalDiagnostic{"auto", "exact", std::move(reason), std::nullopt};
}

void DiagnosticList::add(RetrievalDiagnostic record) {
  std::lock_guard lock(mutex_);
  if (std::find(records_.begin(), records_.end(), record) != records_.end()) return;
  records_.push_back(std::move(record));
}

std::vector<RetrievalDiagnostic> DiagnosticList::take() {
  std::lock_guard lock(mutex_);
  // The exchange happens while the lock is held, so a record added concurrently lands either in
  // the returned vector or in the fresh one.
  return std::exchange(records_, {});
}

}  // namespace tarnel::engine::cypher
