#pragma once
// The two side lists of a query run: warnings (`WarningList`, binder/query_warnings.h, since the
// lint meets warnings before the run) and retrieval diagnostics.
//
// Both keep their entries in order of first occurrence and hold each entry once: a warning by its
// exact bytes, a diagnostic by all four fields (the optional ones equal when both are absent or
// both present with equal text). Each list is behind its own mutex; no operation holds both.
// A warning added with announcement is written to standard error as the line "warning: {}" when it
// is new; a repeated text is neither stored nor printed again. Warnings folded back from a
// finished sub-run are added silently: they were announced when the sub-run first met them.
//
// Thread safety: every member may be called from any worker of the run.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/binder/query_warnings.h"

namespace tarnel::engine::cypher {

// How one vector or text retrieval was served.
struct RetrievalDiagnostic {
  std::string requested;              // "auto", "exact" or "per_row"
  std::string served;                 // "exact" or "hnsw"
  std::optional<std::string> reason;  // absent when the index served the rows
  std::optional<std::string> index;   // "{type}.{property}" of the store consulted

  friend bool operator==(const RetrievalDiagnostic&, const RetrievalDiagnostic&) = default;
};

// Requested "auto", served "exact", the reason and no variable.
[[nodiscard]] RetrievalDiagnostic retrieval_diag_default(std::string reason);

class DiagnosticList {
 public:
  void add(RetrievalDiagnostic record);
  [[nodiscard]] std::vector<RetrievalDiagnostic> take();

 private:
  std::mutex mutex_;
  std::vector<RetrievalDiagnostic> records_;  // guarded by mutex_
};

}  // namespace tarnel::engine::cypher
