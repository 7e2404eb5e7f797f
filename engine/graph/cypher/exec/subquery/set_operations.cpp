/*
 * Combines the rows of two query parts into one row set by comparing row hashes, not values. Left
 * rows hold values by name and right rows by position, so two hash functions feed the same kind of
 * hasher in column order and must stay in step. Once the columns agree, a union appends the right
 * rows and may drop repeats, while the other operations filter the left rows through a set of
 * right hashes. Inside a subquery the right part is first run from a seed row, then combined the
 * same way.
 */
#include "engine/graph/cypher/exec/subquery/set_operations.h"

#include <fmt/format.h>

#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "engine/base/siphash.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/parser/return_columns.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {
namespace {

// The row hashes are already uniform 64-bit values.
struct IdentityHash {
  std::size_t operator()(std::uint64_t h) const { return static_cast<std::size_t>(h); }
};
using HashSet = std::unordered_set<std::uint64_t, IdentityHash>;

// Must give the same hash as row_values_hash for the same values. A row of two values under three
// columns hashes as if its third were Null, just as a missing name does there; values beyond the
// columns are ignored.
std::uint64_t positional_row_hash(const std::vector<Value>& row, std::size_t columns) {
  SipHasher13 hasher(0, 0);
  const Value null = Value::null();
  for (std::size_t i = 0; i < columns; ++i) hash_value(i < row.size() ? row[i] : null, hasher);
  return hasher.finish();
}

RowSetResult combine_union(const CypherExecutor& executor, bool all, RowSet left,
                           QueryResult right) {
  if (auto e =
          budget_check_rows(*executor.work_budget, left.rows.size(), right.rows.size(), "UNION")) {
    return std::unexpected(EngineError::execution(std::move(*e)));
  }
  RowSet out;
  // The names come from the right part because the left part may arrive with an empty column list.
  out.columns = std::move(right.columns);
  out.rows = std::move(left.rows);
  out.rows.reserve(out.rows.size() + right.rows.size());
  for (std::size_t i = 0; i < right.rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    // Positional values become named ones, so that appended rows have the same form as the left
    // rows and can be hashed by name below.
    ResultRow row;
    std::vector<Value>& values = right.rows[i];
    for (std::size_t c = 0; c < values.size() && c < out.columns.size(); ++c) {
      bindings_insert_value(row.projected, out.columns[c], std::move(values[c]));
    }
    out.rows.push_back(std::move(row));
  }
  if (all) return out;
  // Compacts in place: the first row of every hash moves to the next free position.
  HashSet seen;
  seen.reserve(out.rows.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    // With hashes A, B, A, C the third row is passed over and C moves from index 3 to 2; kept ends
    // at 3 and the erase below drops the tail.
    if (seen.insert(row_values_hash(out.rows[i].projected, out.columns)).second) {
      // Skips moving a row onto itself while no repeat has been found yet.
      if (kept != i) out.rows[kept] = std::move(out.rows[i]);
      ++kept;
    }
  }
  out.rows.erase(out.rows.begin() + static_cast<std::ptrdiff_t>(kept), out.rows.end());
  return out;
}

RowSetResult combine_filtering(CypherExecutor& executor, SetOperationKind kind, RowSet left,
                               QueryResult right) {
  const std::string operation = fmt::format("{} right-side hash set", set_operation_word(kind));
  if (auto e = budget_check_consumed(*executor.work_budget, right.rows.size(), operation)) {
    return std::unexpected(EngineError::execution(std::move(*e)));
  }
  HashSet right_hashes;
  right_hashes.reserve(right.rows.size());
  for (std::size_t i = 0; i < right.rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    // The right column count is read here, so the columns may only be moved out after this loop.
    right_hashes.insert(positional_row_hash(right.rows[i], right.columns.size()));
  }
  const bool keep_present = kind == SetOperationKind::Intersect;
  RowSet out;
  out.columns = std::move(right.columns);
  HashSet seen;
  for (std::size_t i = 0; i < left.rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    const std::uint64_t h = row_values_hash(left.rows[i].projected, out.columns);
    // One comparison serves both operations: INTERSECT skips a row whose hash is absent on the
    // right, EXCEPT skips one whose hash is present.
    if (right_hashes.contains(h) != keep_present) continue;
    if (seen.insert(h).second) out.rows.push_back(std::move(left.rows[i]));
  }
  return out;
}

}  // namespace

std::uint64_t row_values_hash(const Bindings<Value>& projected,
                              std::span<const std::string> columns) {
  SipHasher13 hasher(0, 0);
  const Value null = Value::null();
  // Values are looked up in column order, so the order in which a row stores its bindings does not
  // affect the hash.
  for (const std::string& column : columns) {
    const Value* v = bindings_get_value(projected, column);
    hash_value(v != nullptr ? *v : null, hasher);
  }
  return hasher.finish();
}

RowSetResult execute_set_operation(CypherExecutor& executor, SetOperationKind kind, bool all,
                                   RowSet left, QueryResult right) {
  // An empty left column list is let through, since there are no names to compare; both combining
  // functions then use the right part's columns.
  if (!left.columns.empty() && left.columns != right.columns) {
    return std::unexpected(
        EngineError::execution(set_operation_column_mismatch(kind, left.columns, right.columns)));
  }
  if (kind == SetOperationKind::Union) {
    return combine_union(executor, all, std::move(left), std::move(right));
  }
  return combine_filtering(executor, kind, std::move(left), std::move(right));
}

RowSetResult execute_set_operation_in_subquery(CypherExecutor& executor, const UnionClause& clause,
                                               RowSet left, const SubqueryContext& context,
                                               const ImportedBindings* imported) {
  const CypherQuery& part = *clause.query;
  // When the body contains a union, this part's own leading WITH decides what it imports;
  // otherwise the names come from the context.
  const std::vector<std::string> names =
      context.contains_union ? leading_with_imports(part) : context.imported_names;
  std::vector<std::string> referenced;
  query_references_names(part, names, false, referenced);
  // Takes the place of the outer row when the context has none, so the merge has a row to read.
  const ResultRow no_outer_row;
  TARNEL_TRY(ResultRow seed,
             merge_imported_bindings(
                 executor, context.outer_row != nullptr ? *context.outer_row : no_outer_row, names,
                 referenced));
  RowSet seeded;
  // The part starts from exactly one row, the seed, so its first clause has something to extend.
  seeded.rows.push_back(std::move(seed));
  const NameSet scope(names.begin(), names.end());
  PipelineOptions options;
  options.imported = imported;
  // The options hold pointers to locals and parameters, so these must live until the pipeline call
  // returns.
  options.scope_names = &scope;
  options.subquery = &context;
  TARNEL_TRY(RowSet rows, run_clause_pipeline(executor, part, std::move(seeded), options));
  TARNEL_TRY(QueryResult right, materialize_result_rows(executor, std::move(rows)));
  return execute_set_operation(executor, clause.kind, clause.all, std::move(left),
                               std::move(right));
}

}  // namespace tarnel::engine::cypher
