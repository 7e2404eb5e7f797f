/*
 * Builds the plan of a column scan in two stages. The first resolves the type and each condition's
 * property name and always fills `conditions`; the second tries to give each condition an
 * accessor, from the store's own columns or from its mapped base. Accessors are all or nothing:
 * one condition the columns cannot decide leaves the plan without any. Accessors point at the same
 * condition objects as `conditions`, which belong to the caller.
 */
#include "engine/graph/cypher/exec/match/column_filter_plan.h"

#include "engine/base/overloaded.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/cypher/exec/match/property_filter.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

// A view of the array's elements, or none when it claims elements without a mapping to read them.
template <class T>
std::optional<std::span<const T>> view_of(const MmapOrVec<T>& array) {
  // An empty file-backed array still gives a view, since there is no element to read.
  if (array.is_file_backed() && !array.empty() && !array.is_mapped()) return std::nullopt;
  return array.as_slice();
}

// The element type of `values` selects the variant alternative, and `column_cell_value` later
// picks the alternative by `kind`, so the two must agree. Both arrays need a readable view: values
// without their null flags would show null cells as data.
template <class Column>
std::optional<ColumnAccessor> fixed_accessor(const Column& column, AccessorKind kind) {
  auto values = view_of(column.values);
  auto nulls = view_of(column.nulls);
  if (!values || !nulls) return std::nullopt;
  ColumnAccessor a;
  a.kind = kind;
  a.values = *values;
  a.nulls = *nulls;
  return a;
}

// Only the four fixed-width kinds can end without an accessor. Any other column is kept as a
// pointer to itself, which must stay valid as long as the plan is used.
std::optional<ColumnAccessor> accessor_for(const TypedColumn& column) {
  return std::visit(
      Overloaded{
          [](const Int64Column& c) { return fixed_accessor(c, AccessorKind::Int64); },
          [](const Float64Column& c) { return fixed_accessor(c, AccessorKind::Float64); },
          [](const UniqueIdColumn& c) { return fixed_accessor(c, AccessorKind::UniqueId); },
          [](const BoolColumn& c) { return fixed_accessor(c, AccessorKind::Bool); },
          [&](const auto&) {
            ColumnAccessor a;
            a.kind = AccessorKind::Other;
            a.values = &column;
            return std::optional<ColumnAccessor>(a);
          },
      },
      column.storage());
}

// The accessor of one condition, or none when the columns cannot decide it.
std::optional<ColumnAccessor> condition_accessor(const ColumnStore& store,
                                                 const PlannedCondition& planned) {
  const TypedColumn* column = nullptr;
  bool special = false;
  // The id and the title have handles of their own outside the schema's slots, so they are
  // resolved by name before any slot lookup.
  if (planned.name == "id" || planned.name == "title") {
    const TypedColumnHandle& handle = planned.name == "id" ? store.id_column : store.title_column;
    column = handle.get();
    special = true;
  } else if (planned.name == "name" || planned.name == "type" || planned.name == "label" ||
             planned.name == "node_type") {
    return std::nullopt;
  } else if (store.schema) {
    // A slot may lie past the columns the store holds, for example slot 5 with three columns. The
    // column then stays null and the condition gets no accessor.
    if (const auto slot = store.schema->slot_of(planned.key);
        slot && *slot < store.columns.size()) {
      column = store.columns[*slot].get();
    }
  }
  if (column == nullptr) return std::nullopt;
  auto accessor = accessor_for(*column);
  if (!accessor) return std::nullopt;
  accessor->condition = planned.condition;
  accessor->special = special;
  // Both the condition and the column count: STARTS WITH is `InPlace` on a `String` column and
  // `ThroughValues` on any other, while a numeric bound is `None` on each kind.
  accessor->text_test = !is_text_condition(*planned.condition) ? TextTest::None
                        : column->kind() == ColumnKind::String ? TextTest::InPlace
                                                               : TextTest::ThroughValues;
  return accessor;
}

// "name" is not in this list: `mapped_accessors` accepts it and marks its missing cells undecided.
bool is_alias_name(std::string_view name) {
  return name == "id" || name == "title" || name == "type" || name == "label" ||
         name == "node_type";
}

// The accessors of a store that is only a mapped base, or none when its columns cannot decide
// every condition.
std::optional<std::vector<ColumnAccessor>> mapped_accessors(
    const ColumnStore& store, const std::vector<PlannedCondition>& conditions) {
  const MappedColumnStore& base = *store.mapped_base;
  // The base may stand in for the store only if the store adds nothing to it. With 12 rows in the
  // store and 10 in the base, rows 10 and 11 would wrongly read as absent.
  if (conditions.empty() || !store.columns.empty() || store.null_cells || !store.cleared.empty() ||
      store.row_count != base.row_count) {
    return std::nullopt;
  }
  std::vector<ColumnAccessor> accessors;
  accessors.reserve(conditions.size());
  for (const PlannedCondition& planned : conditions) {
    if (is_alias_name(planned.name)) return std::nullopt;
    const auto it = base.column_map.find(planned.key.value());
    if (it == base.column_map.end()) return std::nullopt;
    ColumnAccessor a;
    a.kind = AccessorKind::Mapped;
    // The null pointer selects the column alternative of the variant. Left at its default the
    // variant would hold a span, and `column_cell_value` would throw on this accessor instead of
    // returning none.
    a.values = static_cast<const TypedColumn*>(nullptr);
    a.condition = planned.condition;
    a.text_test = is_text_condition(*planned.condition) ? TextTest::InPlace : TextTest::None;
    a.mapped = &base;
    a.mapped_ref = it->second;
    a.absent_undecided = base.has_overflow || planned.name == "name";
    accessors.push_back(a);
  }
  return accessors;
}

}  // namespace

std::optional<ColumnFilterPlan> column_filter_plan(const DirGraph& graph, InternedKey type_key,
                                                   const PropertyConditions& conditions) {
  const auto type_name = graph.interner.resolve(type_key);
  if (!type_name) return std::nullopt;
  ColumnFilterPlan plan;
  plan.type_name = *type_name;
  plan.type_key = type_key;
  plan.store_handle = backend_column_store_get(graph.backend, type_key.value());
  const ColumnStore* store =
      plan.store_handle != nullptr && *plan.store_handle ? plan.store_handle->get() : nullptr;
  // A handle that holds no store is dropped, so a non-null `store_handle` in the plan means there
  // is a store behind it.
  if (store == nullptr) plan.store_handle = nullptr;

  plan.conditions.reserve(conditions.size());
  for (const auto& [name, condition] : conditions) {
    // The key is made from the canonical name, so an alias in the pattern finds the column of the
    // property it stands for. The plan keeps the address of the condition, not a copy.
    const std::string_view canonical = canonical_property_name(graph, plan.type_name, name);
    plan.conditions.push_back({canonical, &condition, InternedKey::of(canonical)});
  }

  if (store == nullptr || store->overflow_offsets) return plan;
  if (store->mapped_base) {
    plan.accessors = mapped_accessors(*store, plan.conditions);
    if (plan.accessors) plan.store = store;
    return plan;
  }
  std::vector<ColumnAccessor> accessors;
  accessors.reserve(plan.conditions.size());
  for (const PlannedCondition& planned : plan.conditions) {
    auto accessor = condition_accessor(*store, planned);
    // The accessors gathered so far are dropped with the local vector. `uses_special` may already
    // be true by then, as when an id condition comes before one on "name", so it must not be read
    // without accessors.
    if (!accessor) return plan;
    plan.uses_special = plan.uses_special || accessor->special;
    accessors.push_back(*accessor);
  }
  plan.accessors = std::move(accessors);
  plan.store = store;
  return plan;
}

}  // namespace tarnel::engine::cypher
