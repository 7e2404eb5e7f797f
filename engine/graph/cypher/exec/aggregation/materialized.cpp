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
#include "engine/graph/cypher/exec/row_program/scan_node_key.h"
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

constexpr std::size_t kNoPartial = static_cast<std::size_t>(-1);

// The groups of the scan by key. A single key is held as its one part and found in a table of
// node numbers or of values, so that a row costs no key vector and a group no vector of its own;
// wider keys go through the table of key vectors.
class PartialIndex {
 public:
  // `rows` bounds the node numbers found through a plain array (the rest go through a table).
  PartialIndex(std::size_t width, std::size_t rows)
      : width_(width), dense_limit_(rows * 8 + 65536) {}

  [[nodiscard]] std::size_t size() const { return count_; }

  // The group of `key`; a new one (taking the parts from `key`) when none is held and
  // `may_open`, else kNoPartial.
  std::size_t find_or_open(GroupKey& key, bool may_open) {
    if (width_ != 1) {
      if (auto it = by_key_.find(key); it != by_key_.end()) return it->second;
      if (!may_open) return kNoPartial;
      by_key_.emplace(key, count_);
      wide_.push_back(std::move(key));
      key = GroupKey{};
      return count_++;
    }
    GroupKeyPart& part = key.front();
    if (const auto* node = std::get_if<std::uint32_t>(&part)) {
      if (*node < dense_limit_) {
        if (*node >= by_dense_node_.size()) {
          by_dense_node_.resize(std::max<std::size_t>(*node + 1, by_dense_node_.size() * 2),
                                kNoPartial);
        }
        std::size_t& held = by_dense_node_[*node];
        if (held != kNoPartial) return held;
        if (!may_open) return kNoPartial;
        held = count_;
      } else {
        auto [it, inserted] = by_node_.try_emplace(*node, count_);
        if (!inserted) return it->second;
        if (!may_open) {
          by_node_.erase(it);
          return kNoPartial;
        }
      }
    } else {
      Value& value = std::get<Value>(part);
      if (auto it = by_value_.find(value); it != by_value_.end()) return it->second;
      if (!may_open) return kNoPartial;
      by_value_.emplace(value, count_);
    }
    single_.push_back(std::move(part));
    return count_++;
  }

  [[nodiscard]] GroupKeyPart& part(std::size_t group, std::size_t k) {
    return width_ == 1 ? single_[group] : wide_[group][k];
  }

 private:
  std::size_t width_;
  std::size_t dense_limit_;
  std::size_t count_ = 0;
  std::vector<std::size_t> by_dense_node_;
  std::vector<GroupKeyPart> single_;
  std::vector<GroupKey> wide_;
  std::unordered_map<std::uint32_t, std::size_t> by_node_;
  std::unordered_map<Value, std::size_t, ValueHash, ValueEq> by_value_;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash, GroupKeyEq> by_key_;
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

  // Grouping scan: each row notes its group; rows are gathered per group after the scan.
  PartialIndex partials(keys.size(), rows.size());
  std::vector<std::size_t> row_partial(rows.size(), kNoPartial);
  // One key buffer for the scan: a row of a known group leaves it for the next row.
  GroupKey key;
  key.reserve(keys.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TARNEL_TRY_VOID(check_stop(executor, i));
    key.clear();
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
    const bool may_open =
        any_node_key || !clause.group_limit_hint || partials.size() < *clause.group_limit_hint;
    row_partial[i] = partials.find_or_open(key, may_open);
    if (key.capacity() < keys.size()) key.reserve(keys.size());
  }
  // Rows of each group in scan order, the groups one after another.
  std::vector<std::size_t> partial_start(partials.size() + 1, 0);
  for (std::size_t p : row_partial) {
    if (p != kNoPartial) ++partial_start[p + 1];
  }
  for (std::size_t g = 0; g < partials.size(); ++g) partial_start[g + 1] += partial_start[g];
  std::vector<std::size_t> partial_rows(partial_start.back());
  {
    std::vector<std::size_t> cursor(partial_start.begin(), partial_start.end() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (row_partial[i] != kNoPartial) partial_rows[cursor[row_partial[i]]++] = i;
    }
  }

  // Resolution: node identities become their key values; equal keys merge in creation order.
  std::vector<ResolvedGroup> groups;
  std::vector<std::size_t> partial_group(partials.size());
  std::unordered_map<std::vector<Value>, std::size_t, ValueKeyHash, ValueKeyEq> group_index;
  std::unordered_map<Value, std::size_t, ValueHash, ValueEq> single_group_index;
  std::unordered_map<std::uint32_t, std::size_t> single_node_index;
  std::unordered_map<std::uint64_t, Value> node_key_cache;
  ResultRow node_row;
  // Made on the first node key met: a scan over many nodes of one key reads them as a scan does.
  std::vector<std::optional<ScanNodeKey>> node_reads(keys.size());
  for (std::size_t g = 0; g < partials.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    std::vector<Value> resolved;
    resolved.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      GroupKeyPart& part = partials.part(g, k);
      if (auto* value = std::get_if<Value>(&part)) {
        resolved.push_back(std::move(*value));
        continue;
      }
      const std::uint32_t node = std::get<std::uint32_t>(part);
      // A single key holds each node in one group only: nothing to remember.
      const std::uint64_t cache_key = (std::uint64_t{node} << 32) | k;
      auto cached = keys.size() == 1 ? node_key_cache.end() : node_key_cache.find(cache_key);
      if (cached == node_key_cache.end()) {
        node_row.node_bindings.clear();
        bindings_insert_node(node_row.node_bindings, *key_variables[k], node);
        if (!node_reads[k]) node_reads[k].emplace(executor.graph(), *key_variables[k], keys[k]);
        auto value = node_reads[k]->lowered() ? node_reads[k]->read(executor, node, node_row)
                                              : evaluate_expression(executor, keys[k], node_row);
        Value found = value ? std::move(*value) : Value::null();
        if (keys.size() == 1) {
          resolved.push_back(std::move(found));
          continue;
        }
        cached = node_key_cache.emplace(cache_key, std::move(found)).first;
      }
      resolved.push_back(cached->second);
    }
    if (keys.size() == 1 && resolved.front().kind() == ValueKind::Node) {
      // A node's value holds its id, so nodes of different ids never merge: the id finds the
      // group, and only a value of the same id that differs goes on to the value index.
      const Value& node = resolved.front();
      auto [it, inserted] = single_node_index.try_emplace(node.as_node().id, groups.size());
      if (inserted || value_eq(groups[it->second].key.front(), node)) {
        partial_group[g] = it->second;
        if (!inserted) continue;
        groups.push_back(ResolvedGroup{std::move(resolved), {}});
        continue;
      }
    }
    if (keys.size() == 1) {
      auto [it, inserted] = single_group_index.try_emplace(resolved.front(), groups.size());
      partial_group[g] = it->second;
      if (!inserted) continue;
    } else {
      auto [it, inserted] = group_index.try_emplace(resolved, groups.size());
      partial_group[g] = it->second;
      if (!inserted) continue;
    }
    groups.push_back(ResolvedGroup{std::move(resolved), {}});
  }
  if (clause.group_limit_hint && groups.size() > *clause.group_limit_hint) {
    groups.resize(static_cast<std::size_t>(*clause.group_limit_hint));
  }
  {
    std::vector<std::size_t> group_size(groups.size(), 0);
    for (std::size_t g = 0; g < partials.size(); ++g) {
      if (partial_group[g] < groups.size()) {
        group_size[partial_group[g]] += partial_start[g + 1] - partial_start[g];
      }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) groups[g].rows.reserve(group_size[g]);
    for (std::size_t g = 0; g < partials.size(); ++g) {
      if (partial_group[g] >= groups.size()) continue;
      std::vector<std::size_t>& into = groups[partial_group[g]].rows;
      into.insert(into.end(), partial_rows.begin() + static_cast<std::ptrdiff_t>(partial_start[g]),
                  partial_rows.begin() + static_cast<std::ptrdiff_t>(partial_start[g + 1]));
    }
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
