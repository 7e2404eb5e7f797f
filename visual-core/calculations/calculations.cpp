/*
 * Computes a degree or component calculation over the visible part of a view and freezes it as
 * metadata plus derived columns. A request first gets its id, then the visible nodes and edges are
 * captured as positions, a kernel runs on them, and its rows become columns keyed by that id. The
 * new result is merged with the calculations already held, and the merged set is validated as a
 * whole. The apply step does this on a clone and takes the write lock only to store the finished
 * set, so a failure at any stage leaves the session's calculations as they were.
 */
#include "visual-core/calculations/calculations.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "visual-core/calculations/calculations_validate.h"
#include "visual-core/graph_reads/view_node_reads.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/session/session.h"
#include "visual-core/session/work_stop.h"

namespace tarnel::visual {

namespace {

// The order must match the positions in `DegreeRow`, because columns are paired with row entries
// by index. The first string becomes part of the column's key, the second is the label shown for
// the field.
constexpr std::array<CalculationColumnSpec, 3> kDegreeColumns = {{
    {"in", "In degree"},
    {"out", "Out degree"},
    {"total", "Total degree"},
}};

// Paired by index with `ComponentRow`, so label and size must stay in this order.
constexpr std::array<CalculationColumnSpec, 2> kComponentColumns = {{
    {"component_id", "Weak component"},
    {"component_size", "Component size"},
}};

constexpr std::string_view kDegreeSemantics =
    "directed visible relation records; parallel edges count separately; a self-loop adds one in, "
    "one out, and two total";
constexpr std::string_view kComponentSemantics =
    "visible relation records with direction ignored; isolates included; component IDs ordered by "
    "minimum source node identity";

// Turns rows into columns: entry c of every row goes to the column named by spec c, under the node
// at the same position. `Width` ties the row type to its kind, and the loops stop at the shorter
// side if the lengths differ.
template <std::size_t Width>
std::expected<CalculationColumns, std::string> calculation_columns_from_rows(
    std::string_view calculation_id, CalculationKind kind, const CalculationInput& input,
    std::span<const std::array<std::uint32_t, Width>> rows, std::string_view input_subset_revision,
    const engine::CallDeadline& deadline) {
  const std::span<const CalculationColumnSpec> specs = calculation_kind_columns(kind);
  CalculationColumns built;
  for (std::size_t c = 0; c < specs.size() && c < Width; ++c) {
    if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
    DerivedColumn column;
    column.text = std::string(input_subset_revision);
    for (std::size_t i = 0; i < rows.size() && i < input.nodes.size(); ++i) {
      // Nodes ascend, so each new entry belongs at the end and the hint is right every time.
      // Values are held as decimal text: a degree of 3 is stored as "3" with type int64.
      column.values.emplace_hint(column.values.end(), input.nodes[i],
                                 TypedValue::int64(std::to_string(rows[i][c])));
    }
    built.columns.emplace(DerivedColumnKey{std::string(calculation_id), std::string(specs[c].key)},
                          std::move(column));
    built.fields.push_back(
        CalculationField{FieldRef::derived(std::string(calculation_id), std::string(specs[c].key)),
                         std::string(specs[c].label), "int64"});
  }
  return built;
}

// The id of the calculation `request` asks for, or its refusal.
std::expected<std::string, std::string> calculation_resolve_id(const SharedView& view,
                                                               std::string_view generation,
                                                               const CalculateRequest& request) {
  // Only a new calculation is held to the limit; a recompute replaces an entry and so still works
  // when the list is full. The new id takes the next revision number: generation "g" at revision 7
  // gives "calc-g-8".
  if (!request.calculation_id) {
    if (view.calculations.size() >= kMaxCalculations) {
      return std::unexpected(
          "at most eight calculations are allowed; recompute an existing calculation");
    }
    // Guards the addition below, which would otherwise wrap to 0 and produce a misleading id.
    if (view.revision == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected("view revision exhausted");
    }
    return fmt::format("calc-{}-{}", generation, view.revision + 1);
  }
  const auto held =
      std::ranges::find(view.calculations, *request.calculation_id, &CalculationMeta::id);
  if (held == view.calculations.end()) {
    return std::unexpected("calculation_id must name an existing frozen calculation to recompute");
  }
  // The columns depend on the kind, so a changed kind under the same id would take away the fields
  // that existing references to this calculation name.
  if (held->kind != request.kind) {
    return std::unexpected("recompute must preserve the existing calculation kind");
  }
  return *request.calculation_id;
}

// The visible nodes and relations of `view`, as a kernel input.
std::expected<CalculationInput, std::string> calculation_capture(
    const engine::DirGraph& graph, const SharedView& view, const engine::CallDeadline& deadline) {
  CalculationInput input;
  input.nodes.reserve(view.subset.visible_nodes.size());
  // Visible nodes 7, 3, 7 become the list 3, 7, which is the strictly ascending form the input
  // check demands. Positions are then 3→0 and 7→1, so an edge from 7 to 3 is recorded as (1,0).
  for (const NodeHandle& handle : view.subset.visible_nodes) input.nodes.push_back(handle.node_id);
  std::ranges::sort(input.nodes);
  const auto unique_end = std::ranges::unique(input.nodes);
  input.nodes.erase(unique_end.begin(), unique_end.end());
  std::unordered_map<std::uint32_t, std::uint32_t> position;
  position.reserve(input.nodes.size());
  for (std::size_t i = 0; i < input.nodes.size(); ++i) {
    position.emplace(input.nodes[i], static_cast<std::uint32_t>(i));
  }

  std::set<std::uint32_t> retained;
  for (const ViewEdge& edge : view.slots.edges) {
    // View edges without an edge id are left out, so they can never vouch for a visible id below.
    if (edge.edge_id) retained.insert(*edge.edge_id);
  }

  // The store's records stay valid while the read scope is open; it closes when the capture ends,
  // on every path.
  const auto read_scope = view_read_scope(graph);
  std::set<std::uint32_t> taken;
  for (const std::uint32_t edge : view.subset.visible_edge_ids) {
    if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
    if (!retained.contains(edge)) {
      return std::unexpected("visible calculation relation is not retained");
    }
    // A repeated edge id is counted once, while parallel edges with ids of their own all stay. The
    // output order is that of first appearance.
    if (!taken.insert(edge).second) continue;
    const auto ends = view_edge_endpoints(graph, edge);
    if (!ends) return std::unexpected("calculation relation is absent from source");
    const auto source = position.find(ends->first);
    // An edge with an end outside the visible nodes refuses the whole calculation. Skipping it
    // would give degrees and components that do not match the relations listed as visible.
    if (source == position.end()) {
      return std::unexpected("calculation relation source is outside visible input");
    }
    const auto target = position.find(ends->second);
    if (target == position.end()) {
      return std::unexpected("calculation relation target is outside visible input");
    }
    input.relations.emplace_back(source->second, target->second);
  }
  return input;
}

// Checks the input, runs the kind's kernel and builds its columns.
std::expected<CalculationColumns, std::string> calculation_run(
    const std::string& id, CalculationKind kind, const CalculationInput& input,
    std::string_view subset_revision, const engine::CallDeadline& deadline) {
  // Has to come before either kernel, since they trust positions and order. It also bounds the
  // node and relation counts, so the later narrowing to 32 bits in the metadata loses nothing.
  if (auto checked = calculation_input_check(input); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
  if (kind == CalculationKind::Degree) {
    auto rows = degree_kernel(input, deadline);
    if (!rows) return std::unexpected(rows.error());
    return calculation_columns_build(id, input, std::span<const DegreeRow>(*rows), subset_revision,
                                     deadline);
  }
  // Reached for every kind other than degree, the same split that `calculation_kind_columns`
  // makes, so rows and column specs agree. A new kind needs a branch in both places, and in the
  // semantics text.
  auto rows = weak_components_kernel(input, deadline);
  if (!rows) return std::unexpected(rows.error());
  return calculation_columns_build(id, input, std::span<const ComponentRow>(*rows), subset_revision,
                                   deadline);
}

}  // namespace

std::span<const CalculationColumnSpec> calculation_kind_columns(CalculationKind kind) {
  if (kind == CalculationKind::Degree) return kDegreeColumns;
  return kComponentColumns;
}

std::string_view calculation_kind_semantics(CalculationKind kind) {
  return kind == CalculationKind::Degree ? kDegreeSemantics : kComponentSemantics;
}

std::expected<CalculationColumns, std::string> calculation_columns_build(
    std::string_view calculation_id, const CalculationInput& input, std::span<const DegreeRow> rows,
    std::string_view input_subset_revision, const engine::CallDeadline& deadline) {
  return calculation_columns_from_rows<3>(calculation_id, CalculationKind::Degree, input, rows,
                                          input_subset_revision, deadline);
}

std::expected<CalculationColumns, std::string> calculation_columns_build(
    std::string_view calculation_id, const CalculationInput& input,
    std::span<const ComponentRow> rows, std::string_view input_subset_revision,
    const engine::CallDeadline& deadline) {
  return calculation_columns_from_rows<2>(calculation_id, CalculationKind::WeakComponents, input,
                                          rows, input_subset_revision, deadline);
}

std::expected<CalculationSet, std::string> calculations_compute(
    const engine::DirGraph& graph, const SharedView& view, std::string_view generation,
    const CalculateRequest& request, const engine::CallDeadline& deadline) {
  // Resolved before the capture, so a full list or an unknown id is refused without reading the
  // graph.
  auto id = calculation_resolve_id(view, generation, request);
  if (!id) return std::unexpected(id.error());

  auto input = calculation_capture(graph, view, deadline);
  if (!input) return std::unexpected(input.error());

  const std::string subset_revision = std::to_string(view.subset_revision);
  // The measured time covers the input check, the kernel and the column building, but not the
  // capture before it or the merge and validation after it.
  const auto started = std::chrono::steady_clock::now();
  auto built = calculation_run(*id, request.kind, *input, subset_revision, deadline);
  if (!built) return std::unexpected(built.error());

  CalculationMeta meta;
  meta.id = *id;
  meta.kind = request.kind;
  // Records the revision of the view the input was read from, not the next one used in a new id:
  // the id from the example above carries 8 while the stamp is made from 7.
  meta.input_stamp = revision_stamp_new(generation, view.revision);
  meta.input_subset_revision = subset_revision;
  meta.scope = "visible";
  meta.node_count = static_cast<std::uint32_t>(input->nodes.size());
  meta.edge_count = static_cast<std::uint32_t>(input->relations.size());
  // Only the fields are moved out here; the columns in `built` are still needed for the merge
  // below.
  meta.fields = std::move(built->fields);
  meta.status = "ready";
  meta.elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  meta.semantics = std::string(calculation_kind_semantics(request.kind));

  CalculationSet next;
  next.calculations.reserve(view.calculations.size() + 1);
  // The held entry with the same id is left out and the new one appended, so recomputing A in the
  // list A, B gives B, A. For a new id that no entry holds, all are kept.
  for (const CalculationMeta& held : view.calculations) {
    if (held.id != meta.id) next.calculations.push_back(held);
  }
  next.calculations.push_back(std::move(meta));
  for (const auto& [key, column] : view.derived) {
    // Drops every old column of this calculation by the id half of its key, before the new ones go
    // in, so no column of the earlier run can survive beside them.
    if (key.first != *id) next.derived.emplace_hint(next.derived.end(), key, column);
  }
  for (auto& [key, column] : built->columns) next.derived.insert_or_assign(key, std::move(column));

  // Validates the merged set rather than the new entry alone, so a conflict with calculations or
  // columns already held is also caught before anything is stored.
  if (auto valid = calculations_validate(next.calculations, next.derived); !valid) {
    return std::unexpected(valid.error());
  }
  // A last test, so that a result finished after the deadline or a cancel is discarded instead of
  // being handed on.
  if (auto due = calculation_deadline_check(deadline); !due) return std::unexpected(due.error());
  return next;
}

std::expected<void, CoreError> calculations_apply(Session& session,
                                                  const CalculateRequest& request) {
  auto clone = session_clone_view(session);
  if (!clone) return std::unexpected(clone.error());
  const engine::CallDeadline deadline = session_work_stop(session);
  // The long work runs on the clone before the write lock is requested, so other users of the
  // session are not held up by a kernel.
  auto next =
      calculations_compute(*session.store(), *clone, session.generation(), request, deadline);
  if (!next) return std::unexpected(CoreError::request(std::move(next).error()));
  auto guard = session_write_lock(session);
  if (!guard) return std::unexpected(guard.error());
  // Metadata and columns are replaced together under one guard. They describe each other, and
  // storing one without the other would break the agreement that validation has just confirmed.
  guard->view().calculations = std::move(next->calculations);
  guard->view().derived = std::move(next->derived);
  return {};
}

}  // namespace tarnel::visual
