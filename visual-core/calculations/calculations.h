#pragma once
// Frozen calculations: a per-node result of one kind (directed degree or weak components),
// computed once over the part of the shared view that is visible at that moment and then kept as
// it was, whatever later happens to the view, until it is recomputed by its id. Each calculation
// contributes named derived columns, read through a derived `FieldRef` {calculation id, column};
// source properties are never changed. The view holds at most eight calculations, in the order they
// were last computed (a recompute moves its calculation to the end).
//
// The calculate operation resolves the id ("calc-{generation}-{revision + 1}" for a new one),
// captures the visible nodes and relations of the view, runs the kernel (calculation_kernels.h),
// builds the metadata and the frozen columns, replaces them in the calculation list and the
// derived-column store and checks the whole set (calculations_validate.h). Every refusal is a
// plain sentence; on a refusal nothing has been changed.
//
// `calculations_compute` is the pure part, over a view the caller owns; `calculations_apply` runs
// it on a session: it clones the live view under the read lock, computes without any lock and
// installs the two results under the write lock. The session's change path runs it on a private
// session value and commits that against the caller's stamp, so nobody else changes the session
// meanwhile.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/call_deadline.h"
#include "visual-core/calculations/calculation_kernels.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

class Session;
struct SharedView;

inline constexpr std::size_t kMaxCalculations = 8;

// One column a kind produces: its key (the derived field's `column`) and its label.
struct CalculationColumnSpec {
  std::string_view key;
  std::string_view label;
};

// The kind's columns in row order: degree in, out, total; weak components component_id,
// component_size.
[[nodiscard]] std::span<const CalculationColumnSpec> calculation_kind_columns(CalculationKind kind);

// The kind's semantics text, stored whole in every calculation of that kind.
[[nodiscard]] std::string_view calculation_kind_semantics(CalculationKind kind);

// The frozen columns of one calculation and its field list.
struct CalculationColumns {
  DerivedColumnValues columns;
  std::vector<CalculationField> fields;
};

// Turns a kernel's rows into one column per kind column, keyed (calculation id, column key), each
// value the row value as an int64 keyed by the row's node identity. Fails only on the deadline or
// the stop flag, which are tested before every column.
[[nodiscard]] std::expected<CalculationColumns, std::string> calculation_columns_build(
    std::string_view calculation_id, const CalculationInput& input, std::span<const DegreeRow> rows,
    std::string_view input_subset_revision, const engine::CallDeadline& deadline);
[[nodiscard]] std::expected<CalculationColumns, std::string> calculation_columns_build(
    std::string_view calculation_id, const CalculationInput& input,
    std::span<const ComponentRow> rows, std::string_view input_subset_revision,
    const engine::CallDeadline& deadline);

// The calculation list and derived-column store of a view after a calculation.
struct CalculationSet {
  std::vector<CalculationMeta> calculations;
  DerivedColumnValues derived;
};

// The view's calculations with `request` computed or recomputed over `view`'s visible subset, or
// the refusal. `generation` is the session generation; `view` is read only. A disk graph's read
// scope is held during the capture only.
[[nodiscard]] std::expected<CalculationSet, std::string> calculations_compute(
    const engine::DirGraph& graph, const SharedView& view, std::string_view generation,
    const CalculateRequest& request, const engine::CallDeadline& deadline);

// Computes `request` on a clone of `session`'s view and installs the new calculation list and
// derived-column store, touching nothing else. A refusal is a request error and leaves the view
// untouched; a poisoned lock is the session's own error.
[[nodiscard]] std::expected<void, CoreError> calculations_apply(Session& session,
                                                                const CalculateRequest& request);

}  // namespace tarnel::visual
