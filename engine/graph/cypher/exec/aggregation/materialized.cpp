#include "engine/graph/cypher/exec/aggregation/materialized.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_expression.h"
#include "engine/graph/cypher/exec/aggregation/single_pass.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/parallel_rows.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_key_hash.h"

namespace tarnel::engine::cypher {

namespace {

constexpr std::size_t kParallelGroupRows = 5000;
constexpr std::size_t kParallelNodeKeyGroupRows = 20000;

std::string message_of(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  return execution != nullptr ? execution->message : fmt_engine_error(error);
}

// One part of a row's key while scanning: a value, or the identity of a bound node.
using GroupKeyPart = std::variant<Value, std::uint32_t>;
using GroupKey = std::vector<GroupKeyPart>;

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& key) const {
    FxHasher hasher;
    for (const GroupKeyPart& part : key) {
      if (const auto* node = std::get_if<std::uint32_t>(&part)) {
        hasher.write_u8(1);
        hasher.write_u32(*node);
      } else {
        hasher.write_u8(0);
        hash_value(std::get<Value>(part), hasher);
      }
    }
    return static_cast<std::size_t>(hasher.finish());
  }
};

struct GroupKeyEq {
  bool operator()(const GroupKey& a, const GroupKey& b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].index() != b[i].index()) return false;
      if (const auto* node = std::get_if<std::uint32_t>(&a[i])) {
        if (*node != std::get<std::uint32_t>(b[i])) return false;
      } else if (!value_eq(std::get<Value>(a[i]), std::get<Value>(b[i]))) {
        return false;
      }
    }
    return true;
  }
};

struct PartialGroup {
  GroupKey key;
  std::vector<std::size_t> rows;
};

struct ResolvedGroup {
  std::vector<Value> key;
  std::vector<std::size_t> rows;
};

// What every group's row needs from the clause.
struct Plan {
  std::vector<std::string> columns;
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  std::optional<std::vector<SimpleAggregate>> simple;
  NameSet referenced;
  // Values of the input that the sort after a RETURN reads and no column holds.
  std::vector<std::string> carried_values;
};

Result<ResultRow, EngineError> build_group_row(const CypherExecutor& executor,
                                               const ReturnClause& clause, const Plan& plan,
                                               const std::vector<ResultRow>& input,
                                               const ResolvedGroup& group) {
  std::vector<const ResultRow*> rows;
  rows.reserve(group.rows.size());
  for (std::size_t i : group.rows) rows.push_back(&input[i]);
  ResultRow out;
  out.projected.reserve(clause.items.size());
  for (std::size_t k = 0; k < plan.key_items.size(); ++k) {
    bindings_insert_value(out.projected, plan.columns[plan.key_items[k]], group.key[k]);
  }
  if (plan.simple) {
    TARNEL_TRY(std::vector<Value> values, compute_simple_aggregates(executor, *plan.simple, rows));
    for (std::size_t a = 0; a < values.size(); ++a) {
      bindings_insert_value(out.projected, (*plan.simple)[a].column, std::move(values[a]));
    }
  } else {
    for (std::size_t item : plan.aggregate_items) {
      TARNEL_TRY(Value v,
                 evaluate_aggregate_expression(executor, clause.items[item].expression, rows));
      bindings_insert_value(out.projected, plan.columns[item], std::move(v));
    }
  }
  if (!rows.empty()) {
    copy_named_bindings(plan.referenced, *rows.front(), out);
    for (const std::string& name : plan.carried_values) {
      if (const Value* value = rows.front()->projected_value(name)) {
        out.projected.emplace_back(name, *value);
      }
    }
  }
  return out;
}

Result<RowSet, EngineError> aggregate_without_keys(const CypherExecutor& executor,
                                                   const ReturnClause& clause,
                                                   std::vector<std::string> columns,
                                                   const std::vector<ResultRow>& input) {
  std::vector<const ResultRow*> rows;
  rows.reserve(input.size());
  for (const ResultRow& row : input) rows.push_back(&row);
  ResultRow out;
  for (std::size_t i = 0; i < clause.items.size(); ++i) {
    TARNEL_TRY(Value v, evaluate_aggregate_expression(executor, clause.items[i].expression, rows));
    bindings_insert_value(out.projected, columns[i], std::move(v));
  }
  RowSet result;
  result.rows.push_back(std::move(out));
  result.columns = std::move(columns);
  return result;
}

}  // namespace

Result<RowSet, EngineError> aggregate_materialized(const CypherExecutor& executor,
                                                   const ReturnClause& clause, RowSet input,
                                                   std::span<const std::string> carry_names) {
  Plan plan;
  plan.columns = projection_column_names(clause.items);
  for (std::size_t i = 0; i < clause.items.size(); ++i) {
    if (expression_contains_aggregate(clause.items[i].expression)) {
      plan.aggregate_items.push_back(i);
    } else {
      plan.key_items.push_back(i);
    }
  }
  if (plan.key_items.empty()) {
    return aggregate_without_keys(executor, clause, std::move(plan.columns), input.rows);
  }

  std::vector<Expression> keys;
  std::vector<const std::string*> key_variables;
  // Keys that are a bare variable: a row whose name is bound to a node (and not projected, which
  // would come first) is grouped by the node's number, its value made once per group below.
  std::vector<bool> bare_keys;
  // `key_variables` points into `keys`: no reallocation may move them.
  keys.reserve(plan.key_items.size());
  bool all_node_keys = true;
  for (std::size_t item : plan.key_items) {
    keys.push_back(fold_constant_subexpressions(executor, clause.items[item].expression));
    const auto* access = keys.back().as<Expression::PropertyAccess>();
    const auto* variable = keys.back().as<Expression::Variable>();
    key_variables.push_back(access != nullptr     ? &access->variable
                            : variable != nullptr ? &variable->name
                                                  : nullptr);
    bare_keys.push_back(variable != nullptr);
    all_node_keys = all_node_keys && access != nullptr;
  }
  bool any_node_key = false;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    any_node_key = any_node_key || (key_variables[k] != nullptr && !bare_keys[k]);
  }

  TARNEL_TRY_VOID(check_stop(executor, 0));
  RowSet result;
  result.columns = plan.columns;
  const std::vector<ResultRow>& rows = input.rows;
  if (rows.empty()) return result;
  // A bare key groups by node only where a row binds it to one; only then may groups found by
  // number merge later, so that the group limit cannot cut the scan short.
  for (std::size_t k = 0; k < keys.size() && !any_node_key; ++k) {
    if (!bare_keys[k]) continue;
    any_node_key = std::any_of(rows.begin(), rows.end(), [&](const ResultRow& row) {
      return row.projected_value(*key_variables[k]) == nullptr &&
             row.node_binding(*key_variables[k]) != nullptr;
    });
  }

  // Grouping scan.
  std::vector<PartialGroup> partials;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash, GroupKeyEq> partial_index;
  // One key buffer for the scan: a row of a known group leaves it for the next row.
  GroupKey key;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    key.clear();
    key.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (key_variables[k] != nullptr &&
          (!bare_keys[k] || rows[i].projected_value(*key_variables[k]) == nullptr)) {
        if (const std::uint32_t* node = rows[i].node_binding(*key_variables[k])) {
          key.emplace_back(*node);
          continue;
        }
      }
      TARNEL_TRY(Value v, evaluate_expression(executor, keys[k], rows[i]));
      key.emplace_back(std::move(v));
    }
    if (auto it = partial_index.find(key); it != partial_index.end()) {
      partials[it->second].rows.push_back(i);
      continue;
    }
    if (!any_node_key && clause.group_limit_hint && partials.size() >= *clause.group_limit_hint) {
      continue;
    }
    partial_index.emplace(key, partials.size());
    partials.push_back(PartialGroup{std::move(key), {i}});
    key = GroupKey{};
  }

  // Resolution: node identities become their key values; equal keys merge in creation order.
  std::vector<ResolvedGroup> groups;
  std::unordered_map<std::vector<Value>, std::size_t, ValueKeyHash, ValueKeyEq> group_index;
  std::unordered_map<std::uint64_t, Value> node_key_cache;
  for (std::size_t g = 0; g < partials.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    std::vector<Value> resolved;
    resolved.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      GroupKeyPart& part = partials[g].key[k];
      if (auto* value = std::get_if<Value>(&part)) {
        resolved.push_back(std::move(*value));
        continue;
      }
      const std::uint32_t node = std::get<std::uint32_t>(part);
      const std::uint64_t cache_key = (std::uint64_t{node} << 32) | k;
      auto cached = node_key_cache.find(cache_key);
      if (cached == node_key_cache.end()) {
        ResultRow node_row;
        bindings_insert_node(node_row.node_bindings, *key_variables[k], node);
        auto value = evaluate_expression(executor, keys[k], node_row);
        cached = node_key_cache.emplace(cache_key, value ? std::move(*value) : Value::null()).first;
      }
      resolved.push_back(cached->second);
    }
    if (auto it = group_index.find(resolved); it != group_index.end()) {
      std::vector<std::size_t>& into = groups[it->second].rows;
      into.insert(into.end(), partials[g].rows.begin(), partials[g].rows.end());
      continue;
    }
    group_index.emplace(resolved, groups.size());
    groups.push_back(ResolvedGroup{std::move(resolved), std::move(partials[g].rows)});
  }
  if (clause.group_limit_hint && groups.size() > *clause.group_limit_hint) {
    groups.resize(static_cast<std::size_t>(*clause.group_limit_hint));
  }

  for (std::size_t item : plan.key_items) {
    collect_expression_variables(clause.items[item].expression, plan.referenced);
  }
  for (const std::string& name : carry_names) {
    if (plan.referenced.contains(name) &&
        std::find(plan.columns.begin(), plan.columns.end(), name) == plan.columns.end()) {
      plan.carried_values.push_back(name);
    }
  }
  std::vector<const ReturnItem*> aggregate_items;
  std::vector<std::string> aggregate_columns;
  for (std::size_t item : plan.aggregate_items) {
    aggregate_items.push_back(&clause.items[item]);
    aggregate_columns.push_back(plan.columns[item]);
  }
  plan.simple = simple_aggregates_of(aggregate_items, aggregate_columns);

  const std::size_t threshold = all_node_keys ? kParallelNodeKeyGroupRows : kParallelGroupRows;
  if (groups.size() > 1 && parallel_rows_allowed(executor, rows.size(), threshold)) {
    auto built = par_map_rows(executor, std::span<ResolvedGroup>(groups), CheckRule::Every4096th,
                              [&](const ResolvedGroup& group) -> Result<ResultRow, std::string> {
                                auto row = build_group_row(executor, clause, plan, rows, group);
                                if (!row) return std::unexpected(message_of(row.error()));
                                return std::move(*row);
                              });
    if (!built) return std::unexpected(EngineError::execution(std::move(built).error()));
    result.rows = std::move(*built);
  } else {
    result.rows.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      TARNEL_TRY_VOID(check_stop(executor, g));
      TARNEL_TRY(ResultRow row, build_group_row(executor, clause, plan, rows, groups[g]));
      result.rows.push_back(std::move(row));
    }
  }
  if (clause.distinct) keep_distinct_rows(result.rows, result.columns);
  return result;
}

}  // namespace tarnel::engine::cypher
