/*
 * Groups the nodes one pattern matches and aggregates them without making a row per node.
 * `scan_groups` picks and orders the candidates, folds and lowers the keys, arguments and WHERE
 * into a `ScanPlan`, then feeds the nodes through `scan_aggregate_chunk`, either in one run or, by
 * way of `scan_parallel`, in chunks whose tables are merged in chunk order. The resulting
 * `ScannedGroups` becomes rows in `finish_rows`, or a stream whose rows are made as they are
 * pulled. Candidate order decides the order of groups and of collected items, so sorting comes
 * before the scan and merging keeps chunk order. Taking a key or an aggregate moves it out of the
 * table, so a group is turned into a row once.
 */
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/ast/bounded_collect.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_expression.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"
#include "engine/graph/cypher/exec/fused/scan_collected_items.h"
#include "engine/graph/cypher/exec/fused/scan_group_columns.h"
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"
#include "engine/graph/cypher/exec/fused/scan_group_table.h"
#include "engine/graph/cypher/exec/fused/scan_input_order.h"
#include "engine/graph/cypher/exec/fused/scan_top_groups.h"
#include "engine/graph/cypher/exec/input_error.h"
#include "engine/graph/cypher/exec/match/node_scan_entry.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/projection/return_clause.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"
#include "engine/graph/cypher/exec/row_program/scan_row_program.h"
#include "engine/graph/cypher/exec/where/where_clause.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/value_key_hash.h"

namespace tarnel::engine::cypher {
namespace {

using scan_eval::ScanExpr;
using scan_eval::ScanPredicate;
using scan_eval::Truth;

constexpr char kClauseName[] = "FusedNodeScanAggregate";
// Stands in when the pattern names no variable, since the fallback row, the lowering and the
// output binding each need a name.
constexpr char kFusedScanAggregateDefaultNodeVariable[] = "_n";

// The argument of one aggregate item: a lowered expression, or none for the count-all marker.
// A column counted (with or without DISTINCT) is read as text where it holds one.
struct ScanArgument {
  // Empty for count(*) and for count(n) of the scanned node itself; the scan then feeds a constant
  // non-null marker.
  std::optional<ScanExpr> expr;
  // Set when `expr` is a bare column and the kind is Count or CountDistinct. Where the slot holds
  // no text for a node, the scan evaluates `expr` instead, so both stay filled.
  std::optional<std::uint32_t> text_slot;
};

// Built once per run, then read by every chunk.
struct ScanPlan {
  std::string node_variable;
  // Kept apart from the keys because it may be settled on a disk row before the node's record is
  // resolved.
  std::optional<ScanPredicate> where;
  std::vector<ScanExpr> keys;
  std::vector<ScanKeyReader> key_readers;  // one per key, reading it
  std::vector<ScanArgument> arguments;
  std::vector<PartialKind> kinds;  // one per argument
  // False when the lowering gathered no slot names; the scan then passes an empty view instead of
  // resolving a record per node.
  bool needs_record = false;
  // The slots shared by keys, arguments and WHERE; a lowered column refers to its property by its
  // position here.
  std::vector<std::string> slot_names;
  // The range of a single key's Int64 values, when a dense array finds their groups.
  std::optional<IntKeyRange> dense_keys;
  // Per argument, how many items its collect keeps (collect(x)[a..b] shows none past the b-th);
  // a full list counts further values in its slot's `count` instead.
  std::vector<std::uint64_t> caps;
  // True once one argument is a bounded collect. It lets other plans skip the per-node check of
  // list lengths.
  bool capped = false;
};

// Marks an argument without a cap; tested by equality before a list's length is compared with its
// cap.
constexpr std::uint64_t kUncapped = std::numeric_limits<std::uint64_t>::max();

// The kinds to feed a group's record with: a capped collect whose list is full only counts.
std::span<const PartialKind> feeding_kinds(const ScanPlan& plan, std::span<const PartialSlot> slots,
                                           std::vector<PartialKind>& scratch) {
  // Without a cap the plan's own kinds are returned and `scratch` stays untouched. Otherwise the
  // span points into `scratch` and holds until the next call.
  if (!plan.capped) return plan.kinds;
  for (std::size_t a = 0; a < plan.kinds.size(); ++a) {
    // A list is created lazily, so a missing one counts as empty.
    const std::size_t held = slots[a].items ? slots[a].items->size() : 0;
    // With a cap of 3, a group holding 2 items still collects; once it holds 3, the next value is
    // fed as a Count and the list stops growing. The choice is made per group, so other groups of
    // the same argument go on collecting.
    scratch[a] =
        plan.caps[a] != kUncapped && held >= plan.caps[a] ? PartialKind::Count : plan.kinds[a];
  }
  return scratch;
}

// Cuts each capped list back to its cap (a merge of chunks appends theirs), counting what it
// drops.
void cap_collected_lists(const ScanPlan& plan, ScanGroupTable& table) {
  // A table that counts rows only is fed through `count_row`, so it has no lists to cut.
  if (!plan.capped || table.counts_rows_only()) return;
  for (std::size_t g = 0; g < table.size(); ++g) {
    const std::span<PartialSlot> slots = table.partials(g);
    for (std::size_t a = 0; a < plan.caps.size(); ++a) {
      std::vector<Value>* items = slots[a].items.get();
      if (plan.caps[a] == kUncapped || items == nullptr || items->size() <= plan.caps[a]) continue;
      // Two chunks that each filled a cap of 3 merge into 6 items: 3 stay and `count` rises by 3,
      // as if the later values had met a full list. The count must be taken before the resize,
      // which loses the old length.
      slots[a].count += items->size() - plan.caps[a];
      items->resize(plan.caps[a]);
    }
  }
}

// The folded trees the plan borrows; they live until the run ends.
struct FoldedTrees {
  // Parallel to the plan's `keys`. Lowering starts after these vectors have reached their final
  // size, because growth would move trees the plan points to.
  std::vector<Expression> keys;
  // A count-all item holds an empty entry, so index a means the same aggregate here as in the
  // plan's `kinds` and `caps`.
  std::vector<std::optional<Expression>> arguments;
  std::optional<Predicate> where;
};

// The first error stored wins; its flag stops chunks not yet started.
class ErrorCollector {
 public:
  void store(EngineError error) {
    std::lock_guard lock(mutex_);
    // Later errors are dropped, so when several chunks fail, timing decides which error the query
    // reports.
    if (!error_) error_ = std::move(error);
    stop_.store(true, std::memory_order_release);
  }
  [[nodiscard]] const std::atomic<bool>& stop_flag() const { return stop_; }
  // Moving out of the optional leaves it engaged with a moved-from error, so this is to be called
  // once, after the workers are done.
  [[nodiscard]] std::optional<EngineError> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }

 private:
  std::mutex mutex_;
  std::optional<EngineError> error_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
};

// Three conditions must hold together: the executor permits parallel work, the backend is not a
// disk graph, and the ontology declares no classes.
bool parallel_allowed(const CypherExecutor& executor) {
  const DirGraph& graph = executor.graph();
  return executor.parallel && backend_disk_graph(graph.backend) == nullptr &&
         graph.declarations.ontology->classes.empty();
}

// One expression left to the general evaluator, be it a key, an argument or the WHERE, makes this
// false and selects the other parallel threshold. Count-all arguments have no expression and don't
// matter here.
bool plan_fully_lowered(const ScanPlan& plan) {
  if (plan.where && !scan_eval::scan_predicate_is_lowered(*plan.where)) return false;
  for (const ScanExpr& key : plan.keys) {
    if (!scan_eval::scan_expr_is_lowered(key)) return false;
  }
  for (const ScanArgument& argument : plan.arguments) {
    if (argument.expr && !scan_eval::scan_expr_is_lowered(*argument.expr)) return false;
  }
  return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Passing both end iterators makes a length difference a mismatch, so `count` does not equal
  // `counts`. Bytes outside A to Z are compared as they are.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The per-node step over one run of candidates (the whole list or one chunk).
Result<ScanGroupTable, EngineError> scan_aggregate_chunk(const ScanPlan& plan,
                                                         const CypherExecutor& executor,
                                                         ParallelRegion& region,
                                                         std::span<const std::uint32_t> nodes) {
  const DirGraph& graph = executor.graph();
  // The context, the table and all scratch buffers below belong to this call, so chunks running at
  // once share just the plan, the graph and the executor.
  scan_eval::ScanContext context(plan.slot_names);
  ResultRow row;
  // The fallbacks' row: the node variable, bound to each node in turn.
  auto& binding = row.node_bindings.emplace_back(plan.node_variable, 0);
  // Built with the same key count, kinds and dense range as the table `scan_parallel` merges into,
  // so the two fit together.
  ScanGroupTable table(plan.keys.size(), plan.kinds, plan.dense_keys);
  // Non-null, so a count takes it for each node that reaches the accumulation.
  static const Value count_all_marker = Value::boolean(true);
  // Values and texts a key or an argument had to compute; the refs point at these or into the
  // graph.
  std::vector<Value> key_scratch(plan.keys.size());
  std::vector<std::string> key_text_scratch(plan.keys.size());
  std::vector<ScanKeyRef> keys(plan.keys.size());
  std::vector<Value> argument_scratch(plan.arguments.size());
  std::vector<std::string> argument_text_scratch(plan.arguments.size());
  std::vector<const Value*> arguments(plan.arguments.size());
  std::vector<std::optional<std::string_view>> argument_texts(plan.arguments.size());
  // Copied to give it one entry per argument; `feeding_kinds` overwrites entries by index and does
  // not resize.
  std::vector<PartialKind> kinds_scratch(plan.kinds);

  // On a disk graph the WHERE is tried on the node's row first; a count of every row it keeps
  // then reads nothing more of the node.
  scan_eval::DiskRowFilter row_filter(plan.where ? &*plan.where : nullptr, plan.slot_names, graph);
  // True for shapes such as a lone count(*): past the WHERE nothing of the node matters, so a
  // WHERE decided early spares the record read.
  const bool only_where_reads =
      plan.keys.empty() && std::all_of(plan.arguments.begin(), plan.arguments.end(),
                                       [](const ScanArgument& a) { return !a.expr; });
  // The keys and arguments read from the columns of the node's type, where they can be.
  std::optional<GroupColumnReader> columns;
  if (!only_where_reads) {
    std::vector<const ScanExpr*> argument_trees;
    for (const ScanArgument& argument : plan.arguments) {
      // A null entry stands for count-all and keeps the positions in line with the plan's
      // arguments.
      argument_trees.push_back(argument.expr ? &*argument.expr : nullptr);
    }
    columns = GroupColumnReader::make(plan.key_readers, argument_trees, plan.slot_names, graph);
  }
  // Refers to `keys` and `key_scratch`, so a successful in-place read leaves the keys where
  // `group_of` looks for them, with their hash beside them.
  GroupKeysOut in_place_keys{keys, key_scratch, 0};

  for (std::size_t p = 0; p < nodes.size(); ++p) {
    // The position is counted within this run of nodes, so each chunk makes its own check at its
    // first node and regularly after that.
    if (auto stop = region.check(p, CheckRule::Every4096th))
      return std::unexpected(EngineError::execution(*stop));
    const std::uint32_t node = nodes[p];
    // Must come before any evaluation for this node: expressions that were not lowered read the
    // node through `row`.
    binding.second = node;
    // The condition groups as (WHERE present and seek succeeded). Empty therefore means no WHERE,
    // a row that could not be sought, or a test that could not decide; the last two leave the
    // WHERE open for the full evaluation below.
    const std::optional<Truth> decided =
        plan.where && row_filter.seek(node) ? row_filter.test() : std::nullopt;
    // Null drops the node just as False does.
    if (decided && *decided != Truth::True) continue;
    // The read is tried after a successful seek. When it succeeds the keys are complete and the
    // arguments wait in `columns` for `accumulate`; otherwise both are read through the record
    // below.
    const bool in_place = columns && columns->seek(node) && columns->read(in_place_keys);
    const bool where_open = plan.where && !decided;
    // The record is read for a WHERE left open, and for keys or arguments not read in place.
    const bool needs_view = where_open || (!in_place && !(decided && only_where_reads));
    // An empty view stands in when no slot is used or nothing further of this node is needed.
    const NodeView view = plan.needs_record && needs_view
                              ? scan_eval::resolve_node_record(context, graph, node)
                              : NodeView{};
    if (where_open) {
      auto truth = scan_eval::scan_eval_predicate(*plan.where, executor, context, view, row);
      if (!truth) {
        // A WHERE that fails to evaluate drops the node, as Null would, but an input error ends
        // the whole scan.
        if (is_input_error(truth.error())) return std::unexpected(std::move(truth).error());
        continue;
      }
      if (*truth != Truth::True) continue;
    }
    std::uint64_t hash = in_place ? in_place_keys.hash : 0;
    // Skipped when the keys were read in place. A group may gather nodes read either way, so both
    // paths must give equal keys the same hash, or one key would split into two groups.
    for (std::size_t k = 0; !in_place && k < plan.keys.size(); ++k) {
      TARNEL_TRY(const std::uint64_t key_hash,
                 read_scan_key(plan.key_readers[k], executor, context, view, row, key_scratch[k],
                               key_text_scratch[k], keys[k]));
      // The last argument marks the first key, where there is no earlier hash to combine with.
      hash = combine_key_hashes(hash, key_hash, k == 0);
    }
    for (std::size_t a = 0; !in_place && a < plan.arguments.size(); ++a) {
      const ScanArgument& argument = plan.arguments[a];
      // Clears the text of the node before, which the accumulation below would otherwise prefer
      // over this node's value.
      argument_texts[a].reset();
      if (!argument.expr) {
        arguments[a] = &count_all_marker;
        continue;
      }
      if (argument.text_slot) {
        argument_texts[a] =
            scan_eval::scan_slot_text(context, view, *argument.text_slot, argument_text_scratch[a]);
        // `arguments[a]` keeps a stale pointer here; that is harmless because the accumulation
        // looks at the text first.
        if (argument_texts[a]) continue;
      }
      // The pointer may refer to the scratch value or into the graph, so it has to be used before
      // the next node overwrites the scratch.
      TARNEL_TRY(arguments[a], scan_eval::scan_eval_expr_ref(*argument.expr, executor, context,
                                                             view, row, argument_scratch[a]));
    }
    // Keys are matched before the arguments are accumulated. The node goes along because the
    // output row binds its group's first node.
    const std::uint32_t group = table.group_of(keys, hash, node);
    if (table.counts_rows_only()) {
      table.count_row(group);
      continue;
    }
    // Fetched anew for each node, after `group_of`, which may have added a group to the table.
    const std::span<PartialSlot> partials = table.partials(group);
    // Chosen from the group's state before this node is added, so the value that fills a list is
    // still collected and the one after it is counted.
    const std::span<const PartialKind> kinds = feeding_kinds(plan, partials, kinds_scratch);
    if (in_place) {
      columns->accumulate(partials, kinds);
      continue;
    }
    for (std::size_t a = 0; a < arguments.size(); ++a) {
      if (argument_texts[a]) {
        accumulate_partial_text(partials, a, kinds[a], *argument_texts[a]);
      } else {
        accumulate_partial(partials, a, kinds[a], *arguments[a]);
      }
    }
  }
  return table;
}

Result<ScanGroupTable, EngineError> scan_parallel(const ScanPlan& plan, CypherExecutor& executor,
                                                  ParallelRegion& region,
                                                  std::span<const std::uint32_t> candidates,
                                                  FusedScanReport* report) {
  (void)executor.alias_keys();  // the name cache the geometry reads consult, built up front
  // At least one, since the chunk size divides by it.
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  // Aims at four chunks per worker, so uneven chunks can balance out. With 8 workers and 1000
  // candidates the size is (1000 + 31) / 32 = 32, which gives 32 chunks, the last holding 1000 -
  // 992 = 8 nodes.
  const std::size_t chunk_size =
      std::max<std::size_t>(1, (candidates.size() + 4 * workers - 1) / (4 * workers));
  const std::size_t chunks = (candidates.size() + chunk_size - 1) / chunk_size;
  if (report != nullptr) report->chunks = chunks;

  // One place per chunk: each task writes its own entry, so no lock is needed, and the merge order
  // does not depend on which chunk finishes first.
  std::vector<std::optional<ScanGroupTable>> tables(chunks);
  ErrorCollector errors;
  const auto run_chunk = [&](std::size_t chunk) {
    const std::size_t begin = chunk * chunk_size;
    // The minimum shortens the last chunk, which may not fill a whole `chunk_size`.
    const auto part = candidates.subspan(begin, std::min(chunk_size, candidates.size() - begin));
    auto table = scan_aggregate_chunk(plan, executor, region, part);
    if (!table) {
      errors.store(std::move(table).error());
      return;
    }
    tables[chunk] = std::move(*table);
  };
  run_on_query_pool([&] {
    parallel_ranges(chunks, 1, errors.stop_flag(), [&](std::size_t first, std::size_t last) {
      for (std::size_t chunk = first; chunk < last; ++chunk) {
        // Tested before each chunk, not inside one; a chunk already running goes on until it ends
        // or fails by itself.
        if (errors.stop_flag().load(std::memory_order_acquire)) return;
        // Exceptions are turned into a query error here so that none leaves the pool's task.
        try {
          run_chunk(chunk);
        } catch (const std::exception& e) {
          errors.store(EngineError::execution(std::string("internal error: ") + e.what()));
        } catch (...) {
          errors.store(EngineError::execution("internal error: unknown exception"));
        }
      }
    });
  });
  // Checked before the merge, since a stored error may have left chunks unrun and their entries
  // empty.
  if (auto error = errors.take()) return std::unexpected(std::move(*error));

  // Merging in chunk order follows candidate order, so groups and collected items come out as a
  // single run over the list would give them.
  ScanGroupTable merged(plan.keys.size(), plan.kinds, plan.dense_keys);
  for (auto& table : tables) {
    // An empty entry without a stored error means that the region did not run this chunk, and a
    // partial result must not pass for a full one.
    if (!table) return std::unexpected(EngineError::execution(kRegionFailed));
    merged.merge(std::move(*table));
  }
  return merged;
}

// The scan's groups with what finishing them into rows needs.
struct ScannedGroups {
  std::vector<std::string> columns;
  // Positions in the RETURN's items. For `RETURN n.city, count(*), n.age` the keys are {0, 2} and
  // the aggregates {1}; these map table positions back to output columns.
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  std::string node_variable;
  std::vector<PartialKind> kinds;
  ScanGroupTable table;
  // Per aggregate, the slice [start, end) a bounded collect shows of its list.
  std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> slices;

  // Group g's aggregate a, each taken once.
  [[nodiscard]] Result<Value, EngineError> take(std::size_t g, std::size_t a) {
    // The table gives up its value, so a second call for the same g and a would not find it again.
    TARNEL_TRY(Value value, table.take(g, a));
    if (!slices[a]) return value;
    // A slice is set for bounded collects alone, so the value is a list here.
    std::vector<Value>& items = value.mutable_list();
    // Both bounds are clamped: the slice [1, 3) of a 2-item list gives end 2 and start 1, so one
    // item. A start beyond the end is pulled back to it and gives an empty list.
    const std::size_t end = std::min<std::uint64_t>(slices[a]->second, items.size());
    const std::size_t start = std::min<std::uint64_t>(slices[a]->first, end);
    // The tail goes first, so that `start` still points at the right item when the head is erased.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(end), items.end());
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(start));
    return value;
  }
};

Result<ScannedGroups, EngineError> scan_groups(CypherExecutor& executor, const MatchClause& match,
                                               const std::optional<Predicate>& where,
                                               const ReturnClause& return_clause,
                                               std::span<const FusedSortKey> input_order,
                                               FusedScanReport* report) {
  const NodePattern* pattern = nullptr;
  if (!match.patterns.empty() && !match.patterns.front().elements.empty()) {
    // The scan covers the first element of the first pattern and requires it to be a node.
    pattern = match.patterns.front().elements.front().node();
  }
  if (pattern == nullptr) {
    return std::unexpected(
        EngineError::execution(fmt::format("{}: expected node pattern", kClauseName)));
  }

  auto candidates = scan_nodes_with_index_predicates(executor, *pattern);
  if (!candidates) return std::unexpected(EngineError::execution(std::move(candidates).error()));

  // Key and aggregate items, folded.
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  // An item that contains an aggregate anywhere is an aggregate item; the rest form the group key,
  // in RETURN order.
  for (std::size_t i = 0; i < return_clause.items.size(); ++i) {
    (expression_contains_aggregate(return_clause.items[i].expression) ? aggregate_items : key_items)
        .push_back(i);
  }
  ScanPlan plan;
  plan.node_variable = pattern->variable.value_or(kFusedScanAggregateDefaultNodeVariable);
  // Reorders the candidates in place and must precede the scan, because first-seen group order and
  // the order inside collected lists follow it.
  TARNEL_TRY_VOID(order_scan_candidates(executor, plan.node_variable, input_order, *candidates));
  std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> slices;
  FoldedTrees folded;
  folded.keys.reserve(key_items.size());
  for (std::size_t i : key_items) {
    folded.keys.push_back(
        fold_constant_subexpressions(executor, return_clause.items[i].expression));
  }
  for (std::size_t i : aggregate_items) {
    const Expression& item = return_clause.items[i].expression;
    // For a bounded collect the aggregate call sits inside the slice, so it comes from `bounded`;
    // otherwise the item itself must be the call.
    const std::optional<BoundedCollect> bounded = bounded_collect_of(item);
    const auto* call = bounded ? bounded->call : item.as<Expression::FunctionCall>();
    // The end of the slice is the cap: collect(x)[1..3] keeps 3 items per group during the scan,
    // and the start is cut off later in `ScannedGroups::take`.
    plan.caps.push_back(bounded ? bounded->end : kUncapped);
    plan.capped = plan.capped || bounded.has_value();
    // One entry per aggregate, empty without a slice, so the index matches `caps` and `kinds`.
    slices.emplace_back();
    if (bounded) slices.back().emplace(bounded->start, bounded->end);
    // An item that computes with an aggregate, such as count(x) + 1, is no plain call and is
    // refused.
    if (call == nullptr) {
      return std::unexpected(EngineError::execution(
          fmt::format("{}: expected an aggregate function call", kClauseName)));
    }
    const bool is_count = ascii_iequals(call->name, "count");
    const bool is_collect = ascii_iequals(call->name, "collect");
    // count(n) of the scanned node equals count(*), as the bound node is not null. count(DISTINCT
    // n) is kept out and takes the path with an argument.
    const bool count_all =
        call->args.empty() || call->args.front().is<Expression::Star>() ||
        (is_count && !call->distinct && call->args.front().is<Expression::Variable>() &&
         call->args.front().as<Expression::Variable>()->name == plan.node_variable);
    plan.kinds.push_back(partial_kind_of(ascii_lower(call->name),
                                         call->distinct && (is_count || is_collect), count_all));
    if (count_all) {
      folded.arguments.emplace_back(std::nullopt);
    } else {
      // Just the first argument of the call is folded and read.
      folded.arguments.emplace_back(fold_constant_subexpressions(executor, call->args.front()));
    }
  }
  if (where) folded.where = fold_constant_predicate(executor, *where);

  // Lowering: keys, then arguments, then the WHERE.
  scan_eval::ScanLowering lowering{
      {}, plan.node_variable, scan_eval::scan_lowering_allowed_with_disk_reads(executor.graph())};
  // One lowering object serves keys, arguments and WHERE in turn, gathering their slots into a
  // single list of names.
  for (const Expression& key : folded.keys) {
    plan.keys.push_back(scan_eval::lower_scan_expr(lowering, key));
  }
  for (std::size_t a = 0; a < folded.arguments.size(); ++a) {
    ScanArgument argument;
    if (folded.arguments[a]) {
      argument.expr = scan_eval::lower_scan_expr(lowering, *folded.arguments[a]);
      const auto* column = std::get_if<ScanExpr::Column>(&argument.expr->kind);
      const bool counted =
          plan.kinds[a] == PartialKind::Count || plan.kinds[a] == PartialKind::CountDistinct;
      // Limited to counts, whose result is a number, so the value itself need not be built when
      // its text is at hand.
      if (column != nullptr && counted) argument.text_slot = column->slot;
    }
    plan.arguments.push_back(std::move(argument));
  }
  // A separate pass, run once `plan.keys` has its final size and its elements no longer move.
  for (const ScanExpr& key : plan.keys) plan.key_readers.push_back(scan_key_reader(key));
  // The dense array applies to a single key; with several keys, groups are found by the combined
  // hash.
  if (plan.keys.size() == 1)
    plan.dense_keys = dense_key_range(plan.keys.front(), candidates->size());
  if (folded.where) plan.where = scan_eval::lower_scan_predicate(lowering, *folded.where);
  // Has to follow the last lowering, since the WHERE can add slots too, and precede the move
  // below, which empties the list.
  plan.needs_record = !lowering.slot_names.empty();
  plan.slot_names = std::move(lowering.slot_names);
  const std::vector<std::string> columns = projection_column_names(return_clause.items);

  // The scan.
  const std::size_t threshold =
      plan_fully_lowered(plan) ? kFusedScanParallelThreshold : kFusedScanParallelThresholdFallback;
  const bool parallel = parallel_allowed(executor) && candidates->size() >= threshold;
  // The chunk count of 1 stands for a single run; `scan_parallel` replaces it with its own.
  if (report != nullptr) *report = FusedScanReport{candidates->size(), parallel, 1};
  ParallelRegion region = ParallelRegion::over(executor);
  TARNEL_TRY(ScanGroupTable table, parallel
                                       ? scan_parallel(plan, executor, region, *candidates, report)
                                       : scan_aggregate_chunk(plan, executor, region, *candidates));
  // Comes before the charge, so items beyond a cap have already left the lists when those are
  // charged.
  cap_collected_lists(plan, table);
  TARNEL_TRY_VOID(charge_collected_items(executor, plan.kinds, table));
  return ScannedGroups{columns,
                       std::move(key_items),
                       std::move(aggregate_items),
                       std::move(plan.node_variable),
                       std::move(plan.kinds),
                       std::move(table),
                       std::move(slices)};
}

// One row per group (with a top-k, only for the groups it keeps, in group order), or the
// zero-row aggregates when nothing grouped; then the HAVING and the DISTINCT.
RowSetResult finish_rows(CypherExecutor& executor, ScannedGroups& scanned,
                         const ReturnClause& return_clause, const FusedScanTopK* top) {
  ScanGroupTable& table = scanned.table;
  const std::vector<std::string>& columns = scanned.columns;
  const std::vector<std::size_t>& key_items = scanned.key_items;
  const std::vector<std::size_t>& aggregate_items = scanned.aggregate_items;
  // Every group's aggregates are finished, so a failing one fails the query whether or not its
  // row is kept.
  RowSet out;
  out.columns = columns;
  const std::size_t aggregates = aggregate_items.size();
  std::vector<Value> finished;
  std::optional<std::vector<std::size_t>> kept;
  // The top-k is set aside under HAVING or DISTINCT, because both remove rows afterwards: if 3
  // groups were kept and HAVING dropped 2, one row would remain although other groups could have
  // qualified.
  if (top != nullptr && !return_clause.having && !return_clause.distinct) {
    finished.reserve(table.size() * aggregates);
    for (std::size_t g = 0; g < table.size(); ++g) {
      for (std::size_t a = 0; a < aggregates; ++a) {
        TARNEL_TRY(Value value, scanned.take(g, a));
        // Laid out group by group: with 2 aggregates, group 3's second value sits at 3 * 2 + 1 =
        // 7.
        finished.push_back(std::move(value));
      }
    }
    kept = scan_top_groups(table, finished, aggregates, key_items, aggregate_items, columns,
                           scanned.node_variable, *top);
  }
  const std::size_t row_count = kept ? kept->size() : table.size();
  out.rows.reserve(row_count);
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t g = kept ? (*kept)[r] : r;
    ResultRow row;
    row.projected.reserve(return_clause.items.size());
    for (std::size_t k = 0; k < key_items.size(); ++k) {
      // Moves the key out of the table, which is fine because each group is visited once.
      bindings_insert_value(row.projected, columns[key_items[k]], std::move(table.keys(g)[k]));
    }
    for (std::size_t a = 0; a < aggregates; ++a) {
      Value value;
      // Filled by the top-k path alone. It is also empty when there are no aggregates or no
      // groups, but then this loop body does not run.
      if (!finished.empty()) {
        value = std::move(finished[g * aggregates + a]);
      } else {
        TARNEL_TRY(value, scanned.take(g, a));
      }
      bindings_insert_value(row.projected, columns[aggregate_items[a]], std::move(value));
    }
    bindings_insert_node(row.node_bindings, scanned.node_variable, table.first_node(g));
    out.rows.push_back(std::move(row));
  }
  // Without keys, an empty input still gives one row, such as 0 for count(*); with keys it gives
  // none. The aggregates are evaluated over an empty group, and the row binds no node.
  if (table.size() == 0 && key_items.empty()) {
    ResultRow row;
    for (std::size_t i : aggregate_items) {
      TARNEL_TRY(Value value, evaluate_aggregate_expression(
                                  executor, return_clause.items[i].expression, RowGroup{}));
      bindings_insert_value(row.projected, columns[i], std::move(value));
    }
    out.rows.push_back(std::move(row));
  }
  if (return_clause.having) {
    // The aliases are added before the predicate runs, so the HAVING can look up what they name in
    // each row.
    add_aggregate_text_aliases(out.rows, return_clause.items);
    const Predicate having = fold_constant_predicate(executor, *return_clause.having);
    TARNEL_TRY_VOID(retain_rows_matching(executor, out.rows, having));
  }
  // Follows the HAVING, so that just the rows it kept are compared.
  if (return_clause.distinct) keep_distinct_rows(out.rows, out.columns);
  return out;
}

// The groups a stream hands on: group g's aggregate a finished at g * width + a. The stream's
// rows take the values, so its columns are read only while no row has been pulled.
struct StreamedGroups {
  ScannedGroups scanned;
  // Filled completely before the stream exists, so pulling a row involves no aggregate that could
  // still fail.
  std::vector<Value> finished;
  // The next group to hand out; it moves forward by one per pulled row, and groups before it have
  // lost their values.
  std::size_t next = 0;
  bool bind_node = true;
};

// The value column of an output name: its key position, or its aggregate position after the
// keys. None for the node variable and for a name two columns share, as a row's lookup by name
// would not find that value alone.
std::optional<std::size_t> value_column(const ScannedGroups& scanned, std::string_view name) {
  if (name == scanned.node_variable) return std::nullopt;
  const auto& columns = scanned.columns;
  // Also covers an unknown name, whose count is 0.
  if (std::count(columns.begin(), columns.end(), name) != 1) return std::nullopt;
  const auto column =
      static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  const auto& keys = scanned.key_items;
  if (const auto k = std::find(keys.begin(), keys.end(), column); k != keys.end()) {
    // With key items {0, 2} and aggregate items {1}, output column 2 becomes position 1 and column
    // 1 becomes position 2 + 0 = 2, the numbering `column_value` expects.
    return static_cast<std::size_t>(k - keys.begin());
  }
  const auto& aggregates = scanned.aggregate_items;
  // A column that is not a key must be an aggregate, since `scan_groups` puts each item in one of
  // the two lists, so the search succeeds.
  const auto a = std::find(aggregates.begin(), aggregates.end(), column);
  return keys.size() + static_cast<std::size_t>(a - aggregates.begin());
}

// Returns a reference so that `take_group_row` can move the value out, while the column readers
// copy it. `source` counts the keys first, then the aggregates.
Value& column_value(StreamedGroups& groups, std::size_t source, std::size_t g) {
  const std::size_t keys = groups.scanned.key_items.size();
  if (source < keys) return groups.scanned.table.keys(g)[source];
  return groups.finished[g * groups.scanned.aggregate_items.size() + (source - keys)];
}

// Group g's row, as `finish_rows` makes it.
ResultRow take_group_row(StreamedGroups& groups, std::size_t g) {
  // Leaves moved-from values behind, so it may run once per group, and column reads must be done
  // before the first call.
  const ScannedGroups& scanned = groups.scanned;
  ResultRow row;
  row.projected.reserve(scanned.columns.size());
  for (std::size_t k = 0; k < scanned.key_items.size(); ++k) {
    bindings_insert_value(row.projected, scanned.columns[scanned.key_items[k]],
                          std::move(column_value(groups, k, g)));
  }
  for (std::size_t a = 0; a < scanned.aggregate_items.size(); ++a) {
    bindings_insert_value(row.projected, scanned.columns[scanned.aggregate_items[a]],
                          std::move(column_value(groups, scanned.key_items.size() + a, g)));
  }
  if (groups.bind_node) {
    bindings_insert_node(row.node_bindings, scanned.node_variable, scanned.table.first_node(g));
  }
  return row;
}

// The number column of a value column whose every value is an Int64, or every value a Float64.
std::optional<NumberColumn> number_column(const std::shared_ptr<StreamedGroups>& groups,
                                          std::size_t source) {
  // Looks at each group's value up front; a single Null or a mix of Int64 and Float64 rules the
  // number column out. With no groups, `integers` stays true and the column is an empty integer
  // one.
  const std::size_t count = groups->scanned.table.size();
  bool integers = true;
  bool floats = true;
  for (std::size_t g = 0; g < count; ++g) {
    const ValueKind kind = column_value(*groups, source, g).kind();
    integers = integers && kind == ValueKind::Int64;
    floats = floats && kind == ValueKind::Float64;
  }
  NumberColumn column;
  if (integers) {
    // Holds a share of the groups, so the reader stays usable apart from the stream. The caller
    // keeps `first` plus the span's length within the group count.
    column.integers = [groups, source](std::size_t first, std::span<std::int64_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = column_value(*groups, source, first + i).as_int64();
      }
    };
  } else if (floats) {
    column.floats = [groups, source](std::size_t first, std::span<double> out) {
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = column_value(*groups, source, first + i).as_float64();
      }
    };
  } else {
    return std::nullopt;
  }
  return column;
}

}  // namespace

RowSetResult execute_fused_node_scan_aggregate(CypherExecutor& executor, const MatchClause& match,
                                               const std::optional<Predicate>& where,
                                               const ReturnClause& return_clause,
                                               FusedScanReport* report, const FusedScanTopK* top,
                                               std::span<const FusedSortKey> input_order) {
  // Runs without a work estimate check; the clause entry points below make theirs before they
  // scan.
  TARNEL_TRY(ScannedGroups scanned,
             scan_groups(executor, match, where, return_clause, input_order, report));
  return finish_rows(executor, scanned, return_clause, top);
}

RowSetResult run_fused_node_scan_aggregate(CypherExecutor& executor,
                                           const Clause::FusedNodeScanAggregate& clause,
                                           const FusedScanTopK* top) {
  // The estimate uses the graph's whole node count, not the candidates, so a refusal comes before
  // any index lookup or scan.
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (auto refused = check_work_estimate(executor, nodes, "fused node-scan aggregate")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  return execute_fused_node_scan_aggregate(executor, clause.match_clause, clause.where_predicate,
                                           clause.return_clause, nullptr, top, clause.input_order);
}

Result<RowStream, EngineError> stream_fused_node_scan_aggregate(
    CypherExecutor& executor, const Clause::FusedNodeScanAggregate& clause, bool bind_node,
    std::uint64_t& rows) {
  const std::uint64_t nodes = backend_node_count(executor.graph().backend);
  if (auto refused = check_work_estimate(executor, nodes, "fused node-scan aggregate")) {
    return std::unexpected(EngineError::execution(std::move(*refused)));
  }
  const ReturnClause& return_clause = clause.return_clause;
  TARNEL_TRY(ScannedGroups scanned,
             scan_groups(executor, clause.match_clause, clause.where_predicate, return_clause,
                         clause.input_order, nullptr));
  // HAVING and DISTINCT need the finished rows to decide which stay, and the zero-row case has a
  // row without a group, so these go through `finish_rows` and are streamed from a vector, with no
  // columns offered.
  if (return_clause.having || return_clause.distinct ||
      (scanned.table.size() == 0 && scanned.key_items.empty())) {
    TARNEL_TRY(RowSet made, finish_rows(executor, scanned, return_clause, nullptr));
    rows = made.rows.size();
    // `finish_rows` binds the node for each group's row, so the bindings are removed again when
    // the caller doesn't want them.
    if (!bind_node) {
      for (ResultRow& row : made.rows) row.node_bindings.clear();
    }
    return row_stream_from_vec(std::move(made.rows), std::move(made.columns));
  }
  // Shared by the row source and both column lookups, so the groups live as long as any of them
  // does.
  auto groups = std::make_shared<StreamedGroups>();
  const std::size_t count = scanned.table.size();
  const std::size_t aggregates = scanned.aggregate_items.size();
  groups->finished.reserve(count * aggregates);
  for (std::size_t g = 0; g < count; ++g) {
    for (std::size_t a = 0; a < aggregates; ++a) {
      // Finishing each aggregate now makes a failure end this call instead of surfacing midway
      // through the stream.
      TARNEL_TRY(Value value, scanned.take(g, a));
      groups->finished.push_back(std::move(value));
    }
  }
  // Must follow the last `take`, which reads the partials. The keys and first nodes are still
  // needed for the rows.
  scanned.table.release_partials();
  groups->scanned = std::move(scanned);
  groups->bind_node = bind_node;
  // Known before a row is pulled, since each group gives exactly one row on this path.
  rows = count;

  RowStream stream(groups->scanned.columns,
                   RowStream::Source([groups, count]() -> std::optional<StreamItem> {
                     if (groups->next == count) return std::nullopt;
                     return StreamItem(take_group_row(*groups, groups->next++));
                   }));
  StreamColumns offered;
  offered.count = count;
  // Gives none for names `value_column` refuses, so the caller has to read those from the rows.
  offered.lookup = [groups](std::string_view name) -> std::optional<ColumnReader> {
    const std::optional<std::size_t> source = value_column(groups->scanned, name);
    if (!source) return std::nullopt;
    // Returns a copy, leaving the value in place for the row that will later move it out.
    return ColumnReader(
        [groups, source = *source](std::size_t g) { return column_value(*groups, source, g); });
  };
  offered.numbers = [groups](std::string_view name) -> std::optional<NumberColumn> {
    const std::optional<std::size_t> source = value_column(groups->scanned, name);
    if (!source) return std::nullopt;
    return number_column(groups, *source);
  };
  stream.offer_columns(std::move(offered));
  return stream;
}

}  // namespace tarnel::engine::cypher
