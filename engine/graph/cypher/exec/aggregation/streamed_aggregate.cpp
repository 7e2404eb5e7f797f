/*
 * Groups a stream of rows, folding the aggregates as rows arrive, and returns the groups as a new
 * stream. The groups are filled in one of three ways: group_by_integer_column writes finished
 * groups for `merged`, a keyless clause may read value columns into one group, and otherwise the
 * row loop finds each row's group by hash. A column path drains the input when done, so the later
 * row loop adds nothing. Streamed groups then pass in order through resolution of node keys,
 * merging of equal keys and output. Spec a goes with state a throughout.
 */
#include "engine/graph/cypher/exec/aggregation/streamed_aggregate.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/aggregation/number_blocks.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

// One part of a group key: a node standing for its property value, or the key's value.
struct StreamedKeyPart {
  // Says which of the next two fields counts: `node` when true, `value` when false. The other is
  // left at 0 or Null.
  bool is_node = false;
  std::uint32_t node = 0;
  Value value;
};

// A group while rows stream. Its key may still hold nodes, so two of these can turn out to have
// the same key values.
struct StreamGroup {
  std::vector<StreamedKeyPart> key;
  std::vector<AggState> states;
  ResultRow row;
};

// A group with every key part resolved to a value; `merged` holds no two with equal keys.
struct MergedGroup {
  std::vector<Value> key;
  std::vector<AggState> states;
  ResultRow row;
};

// Folds one part into a running hash, where order matters. The added constant moves the hash on
// even for zeros: mix(0, 0) gives 0x9E3779B97F4A7C15, not 0.
std::uint64_t mix(std::uint64_t h, std::uint64_t part) {
  return (h ^ part) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
}

std::uint64_t key_hash(const std::vector<StreamedKeyPart>& key) {
  std::uint64_t h = key.size();
  for (const StreamedKeyPart& part : key) {
    // The 1 or 2 mixed in first keeps node 5 apart from a value whose hash is 5.
    h = part.is_node ? mix(mix(h, 1), part.node) : mix(mix(h, 2), value_hash(part.value));
  }
  return h;
}

std::uint64_t key_hash(const std::vector<Value>& key) {
  std::uint64_t h = key.size();
  for (const Value& v : key) h = mix(h, value_hash(v));
  return h;
}

// A node part never equals a value part here, even if the node's property has that value. Such
// groups meet in the merge phase, once the property is read.
bool key_eq(const std::vector<StreamedKeyPart>& a, const std::vector<StreamedKeyPart>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].is_node != b[i].is_node) return false;
    if (a[i].is_node ? a[i].node != b[i].node : !value_eq(a[i].value, b[i].value)) return false;
  }
  return true;
}

bool key_eq(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!value_eq(a[i], b[i])) return false;
  }
  return true;
}

std::vector<AggState> fresh_states(std::span<const StreamAggSpec> specs) {
  std::vector<AggState> states;
  states.reserve(specs.size());
  for (const StreamAggSpec& spec : specs) states.push_back(AggState::fresh(spec.distinct));
  return states;
}

// Feeds one row to the aggregates of a group. Without DISTINCT the state is updated at once; with
// DISTINCT the row only adds to a set, and the total is left to aggregate_finish. An error can
// leave earlier aggregates already updated, so the caller has to give up the whole run, as it
// does.
Status<EngineError> update_group(const CypherExecutor& executor,
                                 std::span<const StreamAggSpec> specs, const ResultRow& row,
                                 std::vector<AggState>& states) {
  for (std::size_t a = 0; a < specs.size(); ++a) {
    const StreamAggSpec& spec = specs[a];
    AggState& state = states[a];
    if (spec.kind == AggKind::CountStar) {
      ++state.count;
      continue;
    }
    if (!spec.argument) continue;
    if (spec.distinct) {
      if (spec.node_var) {
        // The node's number goes into the set, so no value is built. A name that this row binds as
        // neither node nor edge falls through to the set of values.
        if (const std::uint32_t* node = row.node_binding(*spec.node_var)) {
          state.distinct_nodes->insert(*node);
          continue;
        }
      }
      if (spec.edge_var) {
        if (const EdgeBinding* edge = bindings_get_edge(row.edge_bindings, *spec.edge_var)) {
          state.distinct_edges->insert(edge->edge);
          continue;
        }
      }
      TARNEL_TRY(Value value, evaluate_expression(executor, *spec.argument, row));
      if (!value.is_null()) state.distinct_values->insert(std::move(value));
      continue;
    }
    if (spec.kind == AggKind::Count) {
      // count(v) of a bare variable counts without the element's value being built.
      if (const auto* v = spec.argument->as<Expression::Variable>()) {
        if (row_counts_variable(row, v->name)) ++state.count;
        continue;
      }
    }
    TARNEL_TRY(Value value, evaluate_expression(executor, *spec.argument, row));
    aggregate_update(state, std::move(value), spec.kind);
  }
  return {};
}

// The readers of the value columns the aggregates read, when the stream offers its columns and
// every aggregate is count(*) or a plain aggregate of one yielded value column; none otherwise.
// count(*)'s slot holds no reader.
std::optional<std::vector<ColumnReader>> offered_column_readers(
    const RowStream& input, std::span<const StreamAggSpec> specs) {
  const StreamColumns* columns = input.untouched_columns();
  if (columns == nullptr || !columns->lookup) return std::nullopt;
  return plain_argument_readers<ColumnReader>(
      specs, [&](const std::string& name) { return columns->lookup(name); });
}

// Group numbers by an integer key: open addressing with linear probing over a power-of-two
// table kept at most half full, the keys themselves held by the caller in group order.
class IntGroupIndex {
 public:
  // The group of `key`, or `fresh` after filing it under `key` when `may_open`; none when the key
  // is new and may not open a group. Requires: `keys` holds group g's key at g.
  std::optional<std::uint32_t> find_or_open(std::int64_t key, std::span<const std::int64_t> keys,
                                            std::uint32_t fresh, bool may_open) {
    // Making room before probing also guarantees an empty slot to end the loop. The first call
    // grows the table from 0 to 1,024 slots. With 512 keys filed, 2 * 513 = 1,026 exceeds 1,024,
    // so the next call doubles it, even if its key is known.
    if (2 * (size_ + 1) > slots_.size()) grow(keys);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = home(key);; at = (at + 1) & mask) {
      std::uint32_t& slot = slots_[at];
      if (slot == kEmpty) {
        if (!may_open) return std::nullopt;
        // The slot now names a key that `keys` does not hold yet, so the caller must append it at
        // `fresh` before the next call.
        slot = fresh;
        ++size_;
        return fresh;
      }
      if (keys[slot] == key) return slot;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  [[nodiscard]] std::size_t home(std::int64_t key) const {
    // Takes the top bits of the product as the slot. With 1,024 slots the shift is 54, which
    // leaves 10 bits, 0 to 1,023. The starting shift of 64 is never applied, since grow runs
    // before the first probe.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ULL) >>
                                    shift_);
  }

  void grow(std::span<const std::int64_t> keys) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), kEmpty);
    shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(slots_.size()));
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t group : old) {
      if (group == kEmpty) continue;
      // A slot depends on the table size, so each group is placed afresh. The keys are distinct,
      // so an empty slot is all that is looked for.
      std::size_t at = home(keys[group]);
      while (slots_[at] != kEmpty) at = (at + 1) & mask;
      slots_[at] = group;
    }
  }

  std::vector<std::uint32_t> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 64;
};

constexpr std::size_t kIntKeyBlock = 1024;

// Groups the rows of an offered source by its one key, an Int64 column without Null (so that
// `value_eq` is equality of the integers), each aggregate reading its own value column; no row
// is made. Groups come out in first-appearance order with their states fed in row order, as
// the row-by-row pass leaves them. None when the source or the clause does not have that form.
Result<std::optional<std::vector<MergedGroup>>, EngineError> group_by_integer_column(
    const CypherExecutor& executor, RowStream& input, const std::vector<Expression>& keys,
    std::span<const StreamAggSpec> specs, std::uint64_t group_limit) {
  const StreamColumns* offered = input.untouched_columns();
  // The tests down to the readers come before the first read, so a refusal leaves the input for
  // the row-by-row pass.
  if (offered == nullptr || !offered->numbers || keys.size() != 1) return std::nullopt;
  const auto* variable = keys.front().as<Expression::Variable>();
  if (variable == nullptr) return std::nullopt;
  std::optional<NumberColumn> key_column = offered->numbers(variable->name);
  if (!key_column || !key_column->integers) return std::nullopt;
  auto readers = offered_column_readers(input, specs);
  if (!readers) return std::nullopt;

  const std::uint64_t count = offered->count;
  const std::size_t width = specs.size();
  std::vector<std::int64_t> group_keys;
  std::vector<AggState> states;  // group g's aggregate a at g * width + a
  IntGroupIndex index;
  std::vector<std::int64_t> block(kIntKeyBlock);
  for (std::uint64_t first = 0; first < count; first += kIntKeyBlock) {
    // The last block may be short: 2,500 rows are read as 1,024, 1,024 and 452.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kIntKeyBlock, count - first));
    key_column->integers(static_cast<std::size_t>(first), std::span<std::int64_t>(block.data(), n));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t r = first + i;
      if ((r & 4095) == 0) TARNEL_TRY_VOID(check_stop(executor, r));
      const auto fresh = static_cast<std::uint32_t>(group_keys.size());
      // Once the limit is reached, rows of known keys still count and rows of new keys are
      // skipped. The column is read to its end either way.
      const std::optional<std::uint32_t> group =
          index.find_or_open(block[i], group_keys, fresh, group_keys.size() < group_limit);
      if (!group) continue;
      // Known groups have numbers below `fresh`, so equality means the group was opened just now
      // and needs its key and states.
      if (*group == fresh) {
        group_keys.push_back(block[i]);
        for (const StreamAggSpec& spec : specs) states.push_back(AggState::fresh(spec.distinct));
      }
      // Taken after the push above, which may move the array.
      AggState* row_states = states.data() + std::size_t{*group} * width;
      for (std::size_t a = 0; a < width; ++a) {
        if (specs[a].kind == AggKind::CountStar) {
          ++row_states[a].count;
        } else {
          aggregate_update(row_states[a], (*readers)[a](static_cast<std::size_t>(r)),
                           specs[a].kind);
        }
      }
    }
  }
  input.drain();

  std::vector<MergedGroup> groups;
  groups.reserve(group_keys.size());
  for (std::size_t g = 0; g < group_keys.size(); ++g) {
    MergedGroup group;
    group.key.push_back(Value::int64(group_keys[g]));
    // With two aggregates, group 3 takes states 6 and 7.
    group.states.assign(
        std::make_move_iterator(states.begin() + static_cast<std::ptrdiff_t>(g * width)),
        std::make_move_iterator(states.begin() + static_cast<std::ptrdiff_t>((g + 1) * width)));
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace

std::optional<StreamAggSpec> stream_agg_spec_of(const CypherExecutor& executor,
                                                const Expression& item) {
  const auto* call = item.as<Expression::FunctionCall>();
  if (call == nullptr || call->args.size() != 1) return std::nullopt;
  std::optional<AggKind> kind = agg_kind_of(*call);
  if (!kind) return std::nullopt;
  StreamAggSpec spec;
  spec.kind = *kind;
  spec.distinct = call->distinct;
  if (*kind == AggKind::CountStar) return spec;
  spec.argument = fold_constant_subexpressions(executor, call->args.front());
  // Identity counting serves count(DISTINCT v) only: the other aggregates need v's value.
  if (*kind == AggKind::Count) {
    if (const auto* v = spec.argument->as<Expression::Variable>()) {
      spec.node_var = v->name;
      spec.edge_var = v->name;
    }
  }
  return spec;
}

Result<RowStream, EngineError> execute_streaming_aggregation(
    const CypherExecutor& executor, RowStream input, const ReturnClause& clause,
    std::span<const std::size_t> key_items, std::span<const std::size_t> aggregate_items,
    std::span<const StreamAggSpec> specs) {
  std::vector<std::string> columns = projection_column_names(clause.items);

  // Preparation.
  std::vector<Expression> keys;
  std::vector<std::optional<std::string>> key_vars;
  keys.reserve(key_items.size());
  for (std::size_t k : key_items) {
    keys.push_back(fold_constant_subexpressions(executor, clause.items[k].expression));
    const auto* access = keys.back().as<Expression::PropertyAccess>();
    // Only a property access may be held as a node. Other keys, a bare variable included, are
    // evaluated for every row of the row loop.
    key_vars.push_back(access != nullptr ? std::optional<std::string>(access->variable)
                                         : std::nullopt);
  }
  // Names read by the items without an aggregate. A new group copies just these bindings from its
  // first row.
  NameSet kept_names;
  for (const ReturnItem& item : clause.items) {
    if (!expression_contains_aggregate(item.expression)) {
      collect_expression_variables(item.expression, kept_names);
    }
  }
  bool any_key_var = false;
  for (const auto& var : key_vars) any_key_var = any_key_var || var.has_value();
  // With a limit of 1 and two nodes whose p is 5, stopping after the first node would lose the
  // second node's rows, though both belong to the one group 5. Whether the variable is bound to a
  // node is not known yet, so any property key lifts the limit.
  const std::uint64_t group_limit = any_key_var || !clause.group_limit_hint
                                        ? std::numeric_limits<std::uint64_t>::max()
                                        : *clause.group_limit_hint;

  std::vector<MergedGroup> merged;
  TARNEL_TRY(std::optional<std::vector<MergedGroup>> by_integer,
             group_by_integer_column(executor, input, keys, specs, group_limit));
  // `groups` stays empty in this case, so resolution and merging have nothing to do and `merged`
  // goes straight to output.
  if (by_integer) merged = std::move(*by_integer);

  // Streaming phase.
  std::vector<StreamGroup> groups;
  std::unordered_multimap<std::uint64_t, std::size_t> index;
  std::vector<StreamedKeyPart> key(keys.size());
  std::uint64_t row_number = 0;
  // One group over a source that holds its values in arrays: the aggregates read the columns in
  // row order (by blocks of numbers where every column offers them, else by position), and no row
  // is made.
  const StreamColumns* offered = input.untouched_columns();
  std::optional<std::vector<NumberColumn>> numbers;
  // The column paths build no row to copy bindings from, so they need `kept_names` to be empty.
  if (keys.empty() && kept_names.empty() && offered != nullptr) {
    numbers = offered_number_columns(*offered, specs);
  }
  if (numbers) {
    const std::uint64_t count = offered->count;
    // No rows means no group; the output phase then makes the row of empty aggregates.
    if (count > 0 && group_limit > 0) {
      groups.push_back(StreamGroup{key, fresh_states(specs), ResultRow{}});
    }
    TARNEL_TRY_VOID(fold_number_columns(executor, count, specs, *numbers,
                                        groups.empty() ? nullptr : &groups.front().states));
    input.drain();
  } else if (keys.empty() && kept_names.empty()) {
    if (auto readers = offered_column_readers(input, specs)) {
      const std::uint64_t count = input.untouched_columns()->count;
      if (count > 0 && group_limit > 0) {
        groups.push_back(StreamGroup{key, fresh_states(specs), ResultRow{}});
      }
      for (std::uint64_t r = 0; r < count; ++r) {
        TARNEL_TRY_VOID(check_stop(executor, row_number++));
        // With a limit of 0 the rows are still walked for the stop tests.
        if (groups.empty()) continue;
        std::vector<AggState>& states = groups.front().states;
        for (std::size_t a = 0; a < specs.size(); ++a) {
          if (specs[a].kind == AggKind::CountStar) {
            ++states[a].count;
          } else {
            aggregate_update(states[a], (*readers)[a](r), specs[a].kind);
          }
        }
      }
      input.drain();
    }
  }
  // Each row is only read, so one buffer serves them all.
  ResultRow buffer;
  for (;;) {
    TARNEL_TRY(const bool more, input.next_into(buffer));
    if (!more) break;
    TARNEL_TRY_VOID(check_stop(executor, row_number++));
    const ResultRow& row = buffer;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // Looked up row by row, since a name that is not bound to a node in this row has its key
      // evaluated at once instead.
      const std::uint32_t* node = key_vars[k] ? row.node_binding(*key_vars[k]) : nullptr;
      if (node != nullptr) {
        key[k] = StreamedKeyPart{true, *node, Value::null()};
      } else {
        TARNEL_TRY(Value value, evaluate_expression(executor, keys[k], row));
        key[k] = StreamedKeyPart{false, 0, std::move(value)};
      }
    }
    const std::uint64_t hash = key_hash(key);
    std::optional<std::size_t> found;
    if (keys.empty() && !groups.empty()) {
      // Without keys every row falls in the one group the first row opened.
      found = 0;
    } else {
      for (auto [it, end] = index.equal_range(hash); it != end; ++it) {
        if (key_eq(groups[it->second].key, key)) {
          found = it->second;
          break;
        }
      }
    }
    if (!found) {
      // Only opening is refused. With a limit of 2 and keys a, b, c, a, the c row is dropped and
      // the last a still counts.
      if (groups.size() >= group_limit) continue;
      StreamGroup group{key, fresh_states(specs), ResultRow{}};
      // `buffer` is overwritten by the next row, so the group keeps its own copy of the bindings.
      copy_named_bindings(kept_names, row, group.row);
      found = groups.size();
      groups.push_back(std::move(group));
      index.emplace(hash, *found);
    }
    TARNEL_TRY_VOID(update_group(executor, specs, row, groups[*found].states));
  }

  // Resolution phase: each node's key value, read once per (node, key position).
  std::unordered_map<std::uint64_t, Value> node_values;
  auto cache_key = [](std::uint32_t node, std::size_t position) {
    // The node fills the upper 32 bits: node 3 at position 1 gives 3 * 4,294,967,296 + 1 =
    // 12,884,901,889. The position is needed because n.p and n.q read different values of one
    // node.
    return (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint64_t>(position);
  };
  for (std::size_t g = 0; g < groups.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const StreamedKeyPart& part = groups[g].key[k];
      if (!part.is_node || node_values.contains(cache_key(part.node, k))) continue;
      ResultRow bound;
      // A property access needs only its own variable, so a row with that one binding is enough.
      bindings_insert_node(bound.node_bindings, *key_vars[k], part.node);
      auto value = evaluate_expression(executor, keys[k], bound);
      // A failed read is cached as well, so it is not tried again for this node and position.
      node_values.emplace(cache_key(part.node, k), value ? std::move(*value) : Value::null());
    }
  }

  // Merge phase, in group order: the earlier group absorbs the later.
  std::unordered_multimap<std::uint64_t, std::size_t> merged_index;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    StreamGroup& group = groups[g];
    std::vector<Value> values;
    values.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      StreamedKeyPart& part = group.key[k];
      // The cached value is copied, since groups that differ in another key may share it. The
      // lookup finds it because the resolution phase visited every node part.
      values.push_back(part.is_node ? node_values.at(cache_key(part.node, k))
                                    : std::move(part.value));
    }
    const std::uint64_t hash = key_hash(values);
    std::optional<std::size_t> found;
    for (auto [it, end] = merged_index.equal_range(hash); it != end; ++it) {
      if (key_eq(merged[it->second].key, values)) {
        found = it->second;
        break;
      }
    }
    // If nodes 4 and 9 both have p = 5, they opened two groups. The second adds its states to the
    // first and its kept row is dropped, so the output carries the bindings of the earlier group.
    if (found) {
      for (std::size_t a = 0; a < specs.size(); ++a) {
        aggregate_merge(merged[*found].states[a], std::move(group.states[a]));
      }
      continue;
    }
    merged_index.emplace(hash, merged.size());
    merged.push_back(MergedGroup{std::move(values), std::move(group.states), std::move(group.row)});
  }
  groups.clear();

  // Output phase.
  std::vector<ResultRow> rows;
  rows.reserve(merged.size());
  for (std::size_t g = 0; g < merged.size(); ++g) {
    TARNEL_TRY_VOID(check_stop(executor, g));
    MergedGroup& group = merged[g];
    // The group's row holds exactly the bindings the items need, and no projected values.
    ResultRow row = std::move(group.row);
    row.projected.reserve(clause.items.size());
    for (std::size_t k = 0; k < key_items.size(); ++k) {
      // `key_items` gives each key's place in the clause. For RETURN count(*) AS c, n.p it holds 1
      // and `aggregate_items` holds 0, so names match their values although keys are inserted
      // first.
      bindings_insert_value(row.projected, columns[key_items[k]], std::move(group.key[k]));
    }
    for (std::size_t a = 0; a < specs.size(); ++a) {
      TARNEL_TRY(Value value, aggregate_finish(group.states[a], specs[a].distinct, specs[a].kind));
      bindings_insert_value(row.projected, columns[aggregate_items[a]], std::move(value));
    }
    rows.push_back(std::move(row));
  }
  // Only a keyless clause gets this row; with keys, empty input gives an empty result.
  if (rows.empty() && key_items.empty()) {
    ResultRow row;
    for (std::size_t a = 0; a < specs.size(); ++a) {
      TARNEL_TRY(Value value, aggregate_finish(AggState::fresh(specs[a].distinct),
                                               specs[a].distinct, specs[a].kind));
      bindings_insert_value(row.projected, columns[aggregate_items[a]], std::move(value));
    }
    rows.push_back(std::move(row));
  }
  if (clause.distinct) keep_distinct_rows(rows, columns);
  return row_stream_from_vec(std::move(rows), std::move(columns));
}

}  // namespace tarnel::engine::cypher
