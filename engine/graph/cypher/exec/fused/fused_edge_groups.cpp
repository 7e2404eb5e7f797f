/*
 * Answers a grouped aggregate over one typed hop by folding each edge into its group's states, so
 * no row is built per match. try_fused_edge_groups asks for a plan, takes the start nodes from the
 * type index and first tries scan_start_groups; when that does not apply, walk_all sends one
 * Walker per range over the nodes and merges the tables in range order. A Walker reads start-node
 * values once per start node and the other values per edge, finds the group and feeds its states.
 * Limits are checked on the finished table, then group_row turns each group into a row. Returning
 * no value hands the query to the general path, so the shared work budget is changed only after
 * every possible decline.
 */
#include "engine/graph/cypher/exec/fused/fused_edge_groups.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/datatypes/fx_hasher.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/cypher/exec/aggregation/aggregate_state.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups_parts.h"
#include "engine/graph/cypher/exec/fused/fused_edge_groups_plan.h"
#include "engine/graph/cypher/exec/fused/group_index.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/storage/disk/open_disk_graph.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {
namespace edge_groups {
namespace {

// Graphs with fewer edge slots are walked on the query's thread.
constexpr std::uint64_t kParallelEdges = 16'384;
// Groups from which their rows are made on the query pool.
constexpr std::size_t kParallelGroupRows = 512;

// One shared null, so that EdgeValues::read can return a pointer for a missing property without
// filling a scratch value.
const Value& null_value() {
  static const Value kNull;
  return kNull;
}

// A directory relationship's stored entry and property name, as the key of its decoded value.
struct EntryKey {
  // `bytes` is a view into the stored entry, not a copy, so the mapped properties must outlive
  // every map keyed by it. The name belongs in the key because one entry holds several properties.
  std::uint64_t property = 0;
  std::string_view bytes;
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};

// Mixes the property name into the hash of the bytes, so that two names read from the same entry
// do not share one hash.
struct EntryKeyHash {
  std::size_t operator()(const EntryKey& key) const {
    return std::hash<std::string_view>{}(key.bytes) ^ (key.property * 0x9E3779B97F4A7C15ULL);
  }
};

// Reads relationship properties in place: from the record a slot graph's cursor hands over, or
// from a directory's stored entry, decoded once per distinct entry and name (most relationships
// of a type carry equal entries). Edges whose properties changed since opening, or past the
// stored part, are read through the backend.
class EdgeValues {
 public:
  // `stored_` stays null unless the graph is a directory without overrides whose stored part is
  // the mapped kind. With it null, every edge that brings no record is read through the backend.
  explicit EdgeValues(const GraphBackend& backend) : backend_(&backend) {
    if (const DiskGraph* disk = backend_disk_graph(backend)) {
      if (disk->edge_properties.overrides.empty()) {
        stored_ = dynamic_cast<const MappedEdgeProperties*>(disk->edge_properties.stored.get());
      }
    }
  }

  // The value under `key`; `scratch` holds it when it is read through the backend. Valid until
  // `scratch` changes.
  const Value* read(const EdgeCursorStep& step, InternedKey key, Value& scratch) {
    // A record at hand settles the read by itself: a name not found in it is null, and the backend
    // is not asked. The returned pointer leads into the record, so it is good only as long as the
    // record is.
    if (step.record != nullptr) {
      for (const auto& [name, value] : step.record->properties) {
        if (name == key) return &value;
      }
      return &null_value();
    }
    if (stored_ != nullptr) {
      // No bytes at all means the stored part does not cover this edge, which falls through to the
      // backend read below. An empty entry is different: the edge is covered and has no
      // properties, so the answer is null.
      if (const auto bytes = edge_property_bytes(*stored_, step.edge.edge)) {
        if (bytes->empty()) return &null_value();
        const EntryKey entry{
            key.value(),
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())};
        // Consecutive relationships mostly carry the entry of the one before.
        if (last_value_ != nullptr && entry == last_entry_) return last_value_;
        // Equal bytes under an equal name decode to equal values, so the first edge that carries
        // an entry is decoded on behalf of all later ones. A name the entry lacks is cached as
        // null too, which saves looking for it again.
        auto it = decoded_.find(entry);
        if (it == decoded_.end()) {
          std::optional<Value> found = stored_->find(step.edge.edge, key);
          it = decoded_.emplace(entry, found ? std::move(*found) : Value::null()).first;
        }
        // Remembering the address is sound because an unordered_map does not move its elements
        // when it rehashes, and nothing here erases from it.
        last_entry_ = entry;
        last_value_ = &it->second;
        return last_value_;
      }
    }
    std::optional<Value> found = backend_edge_property(*backend_, step.edge.edge, key);
    scratch = found ? std::move(*found) : Value::null();
    return &scratch;
  }

 private:
  const GraphBackend* backend_;
  const MappedEdgeProperties* stored_ = nullptr;
  // Belongs to one Walker and so to one range, which is why it is filled without a lock; ranges
  // may decode the same entry once each.
  std::unordered_map<EntryKey, Value, EntryKeyHash> decoded_;
  EntryKey last_entry_;
  const Value* last_value_ = nullptr;  // in `decoded_`, whose values stay in place
};

// One range's walk. `declined` is set when the general path must answer.
class Walker {
 public:
  // Each row gets its single node binding here with 0 as a placeholder; walk and visit later
  // overwrite the number through front(). The value vectors get their final size now, because the
  // part pointers lead into them and would dangle after a resize.
  explicit Walker(const Context& cx) : cx_(cx), edges_(*cx.backend) {
    const Plan& plan = *cx.plan;
    if (plan.start->variable)
      bindings_insert_node(start_row_.node_bindings, *plan.start->variable, 0);
    if (plan.far->variable) bindings_insert_node(far_row_.node_bindings, *plan.far->variable, 0);
    key_values_.resize(plan.keys.size());
    key_parts_.resize(plan.keys.size());
    agg_values_.resize(plan.aggregates.size());
    agg_parts_.resize(plan.aggregates.size());
  }

  bool declined = false;

  // Walks the edges of `start`. False when the walk declines.
  bool walk(std::uint32_t start, Table& table) {
    const Plan& plan = *cx_.plan;
    // Start-node values are read once and stay in place for all edges of this node, since visit
    // skips the start role. A bare start key needs its slot filled too, even when no start
    // property is read.
    if (plan.start_values || has_bare(Role::Start)) {
      if (!start_row_.node_bindings.empty()) start_row_.node_bindings.front().second = start;
      for (std::size_t k = 0; k < plan.keys.size(); ++k) {
        const Key& key = plan.keys[k];
        if (key.role != Role::Start) continue;
        if (key.bare) {
          // A bare node key is grouped by its node number as an integer, which is cheap to hash
          // and compare. group_row later makes the real column value from the group's start or far
          // node.
          key_values_[k] = Value::int64(start);
        } else if (!node_value(cx_.key_reads[k], start, *key.expression, start_row_,
                               key_values_[k])) {
          return false;
        }
        key_parts_[k] = &key_values_[k];
      }
      for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
        const Aggregate& aggregate = plan.aggregates[a];
        // An aggregate that reads no value, such as a plain row count, keeps the null pointer its
        // part was given at construction.
        if (!reads_value(aggregate.op) || aggregate.role != Role::Start) continue;
        if (!node_value(cx_.agg_reads[a], start, *aggregate.argument, start_row_, agg_values_[a])) {
          return false;
        }
        agg_parts_[a] = &agg_values_[a];
      }
    }
    // This path is chosen only for an edge without a variable, so an empty step is enough: no edge
    // binding will be made from the group's edge number.
    if (cx_.neighbour_lists) {
      const std::vector<std::uint32_t> peers =
          storage_edges_collect(*cx_.backend, start, plan.direction, plan.type.value());
      for (const std::uint32_t peer : peers) {
        if (cx_.test_far && !node_carries_pattern_labels(*cx_.graph, peer, *plan.far)) continue;
        if (!visit(start, peer, EdgeCursorStep{}, table)) return false;
      }
      return true;
    }
    // The cursor hands over the edge itself along with its record where there is one, which the
    // reads of relationship properties in visit depend on.
    NodeEdgeCursor cursor =
        storage_edges_directed_iter(*cx_.backend, start, plan.direction, plan.type.value());
    while (auto step = cursor.next()) {
      if (step->edge.connection_type != plan.type.value()) continue;
      // The far node is the end opposite the start: the target when walking outgoing edges, the
      // source when walking incoming ones.
      const std::uint32_t peer =
          plan.direction == Direction::Outgoing ? step->edge.target : step->edge.source;
      if (cx_.test_far && !node_carries_pattern_labels(*cx_.graph, peer, *plan.far)) continue;
      if (!visit(start, peer, *step, table)) return false;
    }
    return true;
  }

 private:
  bool has_bare(Role role) const {
    return std::any_of(cx_.plan->keys.begin(), cx_.plan->keys.end(),
                       [&](const Key& key) { return key.bare && key.role == role; });
  }

  // The property of `node` that `expression` reads (`row` binds its variable to `node`).
  bool node_value(const NodeRead& read, std::uint32_t node, const Expression& expression,
                  const ResultRow& row, Value& into) {
    // A directory node tries its stored column first; a false answer there is no failure but sends
    // the read to the evaluator. Only a failed evaluation declines the walk.
    if (read.disk && stored_disk_value(read, node, into)) return true;
    if (!read_node_value(cx_, read, node, expression, row, into)) {
      declined = true;
      return false;
    }
    return true;
  }

  // A directory node's stored property, as the property access reads it when the name is a plain
  // stored one for the node's type; false sends the read to the evaluator (a missing property
  // may fall back to the title or the type name there).
  bool stored_disk_value(const NodeRead& read, std::uint32_t node, Value& into) {
    const std::optional<InternedKey> type = backend_node_type(cx_.graph->backend, node);
    if (!type) return false;
    PlainName* known = nullptr;
    // The cache is keyed by the address of the NodeRead, which stays fixed while the walk runs
    // because the context's read lists are filled beforehand. A linear search will do, as there is
    // one entry per property read.
    for (PlainName& entry : plain_names_) {
      if (entry.read == &read) known = &entry;
    }
    if (known == nullptr) known = &plain_names_.emplace_back(PlainName{&read, std::nullopt, false});
    // A new entry has no type and so is resolved at its first use. After that the name is resolved
    // again only when the node type differs from the last one met, which is rare when neighbouring
    // nodes share a type.
    if (known->type != type) {
      const auto resolved = cx_.graph->interner.resolve(*type);
      const std::string_view type_name = resolved ? *resolved : std::string_view("?");
      const std::string_view name = canonical_property_name(*cx_.graph, type_name, read.name);
      known->type = type;
      // The direct read is allowed only if the canonical name equals the written one and is
      // neither `title` nor `id`. A name that maps to another one for this type goes to the
      // evaluator.
      known->plain = name == read.name && name != "title" && name != "id";
    }
    if (!known->plain) return false;
    auto stored = backend_node_property_value(cx_.graph->backend, node, read.key);
    if (!stored) return false;
    into = std::move(*stored);
    return true;
  }

  // Handles one match: fills the far and edge parts of the key and the aggregates, finds the
  // group, then feeds each state once. Start parts still hold what walk put there.
  bool visit(std::uint32_t start, std::uint32_t peer, const EdgeCursorStep& step, Table& table) {
    const Plan& plan = *cx_.plan;
    if (plan.far_values && !far_row_.node_bindings.empty()) {
      far_row_.node_bindings.front().second = peer;
    }
    for (std::size_t k = 0; k < plan.keys.size(); ++k) {
      const Key& key = plan.keys[k];
      if (key.role == Role::Edge) {
        // `key_values_[k]` serves as scratch for a backend read; otherwise the part points into
        // the record or the decoded entry, without a copy.
        key_parts_[k] = edges_.read(step, key.property, key_values_[k]);
      } else if (key.role == Role::Far) {
        if (key.bare) {
          key_values_[k] = Value::int64(peer);
        } else if (!node_value(cx_.key_reads[k], peer, *key.expression, far_row_, key_values_[k])) {
          return false;
        }
        key_parts_[k] = &key_values_[k];
      }
    }
    for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
      const Aggregate& aggregate = plan.aggregates[a];
      if (!reads_value(aggregate.op)) continue;
      if (aggregate.role == Role::Edge) {
        agg_parts_[a] = edges_.read(step, aggregate.property, agg_values_[a]);
      } else if (aggregate.role == Role::Far) {
        if (!node_value(cx_.agg_reads[a], peer, *aggregate.argument, far_row_, agg_values_[a])) {
          return false;
        }
        agg_parts_[a] = &agg_values_[a];
      }
    }
    // The reference is good only until another group is pushed, as the vector may then move its
    // elements, so the states are fed at once.
    Group& group = find_group(table, start, peer, step.edge.edge);
    for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
      const Aggregate& aggregate = plan.aggregates[a];
      // Passes the node the aggregate stands on, which an aggregate over distinct nodes needs; for
      // an edge aggregate this is the far node.
      feed_aggregate(group.states[a], aggregate.op, aggregate.role == Role::Start ? start : peer,
                     agg_parts_[a]);
    }
    // Counts matches rather than groups; the total is later held against the work limit.
    ++table.rows;
    return true;
  }

  // Returns the group whose key equals the current parts, making it if needed. Since new groups go
  // to the end, the table keeps the order in which groups were first met.
  Group& find_group(Table& table, std::uint32_t start, std::uint32_t peer, std::uint32_t edge) {
    const std::span<const Value* const> parts(key_parts_);
    // Consecutive matches mostly fall into the group of the one before.
    if (last_ < table.groups.size() && key_equals(table.groups[last_].key, parts)) {
      return table.groups[last_];
    }
    // Hashing is put off until the comparison with the last group has failed, so a run of matches
    // in one group costs one key comparison each.
    const std::uint64_t hash = key_hash(parts);
    const auto found = table.index.find(
        hash, [&](std::uint32_t g) { return key_equals(table.groups[g].key, parts); });
    if (found) {
      last_ = *found;
      return table.groups[*found];
    }
    // The key is copied by value because the parts point to buffers that the next match
    // overwrites. Start, far and edge are those of the first match, from which group_row takes the
    // row's bindings.
    Group group;
    group.key.reserve(parts.size());
    for (const Value* part : parts) group.key.push_back(*part);
    group.hash = hash;
    group.start = start;
    group.far = peer;
    group.edge = edge;
    group.states.assign(cx_.plan->aggregates.size(), AggState{});
    // An index rather than a pointer, since pushing groups may move them. It is taken before the
    // push, so it equals the position the new group gets: with 4 groups present the new one is 4.
    last_ = table.groups.size();
    table.index.insert(hash, static_cast<std::uint32_t>(last_));
    table.groups.push_back(std::move(group));
    return table.groups.back();
  }

  // Per directory read, whether its name is a plain stored one for the node type met last.
  struct PlainName {
    const NodeRead* read = nullptr;
    std::optional<InternedKey> type;
    bool plain = false;
  };

  const Context& cx_;
  EdgeValues edges_;
  std::vector<PlainName> plain_names_;
  ResultRow start_row_;
  ResultRow far_row_;
  std::vector<Value> key_values_;
  // Each pointer leads into `key_values_`, an edge record, a decoded entry or the shared null, and
  // is meant for the current match only.
  std::vector<const Value*> key_parts_;
  std::vector<Value> agg_values_;
  std::vector<const Value*> agg_parts_;
  // Starts past any table size, so the first lookup skips the shortcut. It refers to positions in
  // one table, so a Walker must stay with the table it began with.
  std::size_t last_ = SIZE_MAX;
};

// Declined sends the query to the general path, while Stopped ends it with the region's message;
// the two must not be mixed up when ranges are combined.
enum class RangeEnd { Done, Declined, Stopped };

// Each range builds its own Walker, so scratch values and caches are not shared between threads.
// `offset` turns the local index into the position in the whole list, which the region's periodic
// check goes by.
RangeEnd walk_range(const Context& cx, std::span<const std::uint32_t> nodes, std::size_t offset,
                    ParallelRegion& region, Table& table) {
  Walker walker(cx);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (region.stopped()) return RangeEnd::Stopped;
    if (region.check(offset + i, CheckRule::Every4096th)) return RangeEnd::Stopped;
    if (!walker.walk(nodes[i], table)) return RangeEnd::Declined;
  }
  return RangeEnd::Done;
}

// Folds `part` (a later range) into `into`.
void merge_tables(Table& into, Table&& part) {
  // Must be called in range order. Groups known to `into` keep their place and first match, and
  // new ones are appended: A, B merged with B, C gives A, B, C with the states of B combined. The
  // hash stored in the group is reused, so both tables must have been keyed by the same function.
  into.rows += part.rows;
  for (Group& group : part.groups) {
    const auto found = into.index.find(group.hash, [&](std::uint32_t g) {
      const std::vector<Value>& key = into.groups[g].key;
      return std::equal(key.begin(), key.end(), group.key.begin(), group.key.end(),
                        [](const Value& x, const Value& y) { return value_eq(x, y); });
    });
    if (found) {
      std::vector<AggState>& states = into.groups[*found].states;
      for (std::size_t a = 0; a < states.size(); ++a) {
        aggregate_merge(states[a], std::move(group.states[a]));
      }
      continue;
    }
    into.index.insert(group.hash, static_cast<std::uint32_t>(into.groups.size()));
    into.groups.push_back(std::move(group));
  }
}

// True when some state met a number that was not an integer. Integer-only tables may be merged
// from ranges as they are.
bool float_summed(const Table& table) {
  return std::any_of(table.groups.begin(), table.groups.end(), [](const Group& group) {
    return std::any_of(group.states.begin(), group.states.end(),
                       [](const AggState& state) { return state.saw_numeric && !state.all_int; });
  });
}

struct Walked {
  RangeEnd end = RangeEnd::Done;
  Table table;
};

Walked walk_all(const Context& cx, const std::vector<std::uint32_t>& nodes, ParallelRegion& region,
                bool parallel) {
  Walked out;
  if (!parallel) {
    out.end = walk_range(cx, nodes, 0, region, out.table);
    return out;
  }
  // Small ranges: a few start nodes may hold most edges (a type with few, large groups).
  const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
  // With 1,000 nodes and 4 workers a chunk is 1000 / 32 = 31 nodes, giving 33 chunks, the last of
  // 8 nodes. The lower bound of 1 keeps the division below valid for short lists.
  const std::size_t chunk = std::max<std::size_t>(1, nodes.size() / (8 * workers));
  const std::size_t chunks = (nodes.size() + chunk - 1) / chunk;
  std::vector<Table> tables(chunks);
  // Every slot starts as Stopped, so a chunk that was not run is not taken for a finished one.
  std::vector<RangeEnd> ends(chunks, RangeEnd::Stopped);
  region_run(region, chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      const std::size_t begin = c * chunk;
      const std::span<const std::uint32_t> part(nodes.data() + begin,
                                                std::min(chunk, nodes.size() - begin));
      // Each chunk writes only to its own table and end slot, so no lock is needed.
      ends[c] = walk_range(cx, part, begin, region, tables[c]);
      // A declined range stops the others: the general path answers.
      if (ends[c] == RangeEnd::Declined) region.record_error("declined");
    }
  });
  // Declined has to be looked for before the region's stopped state: a declining range stops the
  // region itself, and its marker text would otherwise reach the caller as an error.
  if (std::find(ends.begin(), ends.end(), RangeEnd::Declined) != ends.end()) {
    out.end = RangeEnd::Declined;
    return out;
  }
  if (region.stopped()) {
    out.end = RangeEnd::Stopped;
    return out;
  }
  for (Table& table : tables) merge_tables(out.table, std::move(table));
  return out;
}

// The row of one group, as the materialised aggregation makes it.
std::optional<ResultRow> group_row(const CypherExecutor& executor, const Plan& plan,
                                   const Group& group) {
  ResultRow out;
  out.projected = projected_with_capacity(plan.items->size());
  for (std::size_t k = 0; k < plan.keys.size(); ++k) {
    const Key& key = plan.keys[k];
    const std::string& column = plan.columns[key.item];
    if (!key.bare) {
      bindings_insert_value(out.projected, column, group.key[k]);
      continue;
    }
    // All matches of a group share the node of a bare key, so the node of the first match stands
    // for the group.
    const std::uint32_t node = key.role == Role::Start ? group.start : group.far;
    if (key.by_reference) {
      bindings_insert_value(out.projected, column, Value::node_ref(node));
      continue;
    }
    // Evaluates the variable on a row holding just this binding, to get the node's value as a
    // projection would see it. If that evaluation fails, the column is null.
    const std::string& name = key.expression->as<Expression::Variable>()->name;
    ResultRow node_row;
    bindings_insert_node(node_row.node_bindings, name, node);
    auto value = evaluate_expression(executor, *key.expression, node_row);
    bindings_insert_value(out.projected, column, value ? std::move(*value) : Value::null());
  }
  for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
    const Aggregate& aggregate = plan.aggregates[a];
    const AggState& state = group.states[a];
    Value value;
    if (aggregate.op == Op::Sum) {
      auto total = aggregate_finish(state, false, AggKind::Sum);
      if (!total) return std::nullopt;  // out of range: the general path says so
      value = std::move(*total);
    } else if (aggregate.op == Op::CollectSize) {
      // Only the length of this list matters to later clauses, so a count of 3 becomes a list of
      // three nulls.
      value = Value::list(std::vector<Value>(state.count));
    } else if (aggregate.op == Op::CollectDistinctSize) {
      value = Value::list(std::vector<Value>(distinct_count(state)));
    } else if (aggregate.op == Op::DistinctNodes || aggregate.op == Op::DistinctValues) {
      value = Value::int64(static_cast<std::int64_t>(distinct_count(state)));
    } else {
      // The remaining operations are plain counts, kept in the state as a number.
      value = Value::int64(static_cast<std::int64_t>(state.count));
    }
    bindings_insert_value(out.projected, plan.columns[aggregate.item], std::move(value));
  }
  // Rebuilds the bindings of the group's first match, from which the referenced names are copied
  // into the row.
  ResultRow first;
  if (plan.start->variable)
    bindings_insert_node(first.node_bindings, *plan.start->variable, group.start);
  if (plan.edge->variable) {
    bindings_insert_edge(first.edge_bindings, *plan.edge->variable,
                         EdgeBinding{group.start, group.far, group.edge});
  }
  if (plan.far->variable) bindings_insert_node(first.node_bindings, *plan.far->variable, group.far);
  copy_named_bindings(plan.referenced, first, out);
  // After a WITH, a binding survives only under a name that is also an output column: `WITH a,
  // count(b) AS c` keeps `a` and drops `b`.
  if (plan.with) {
    const auto unnamed = [&](const auto& entry) {
      return std::find(plan.columns.begin(), plan.columns.end(), entry.first) == plan.columns.end();
    };
    std::erase_if(out.node_bindings, unnamed);
    std::erase_if(out.edge_bindings, unnamed);
  }
  return out;
}

// The non-null values of every collect() over all groups: the collection items the general path
// counts against the budget.
std::uint64_t collected_items(const Plan& plan, const Table& table) {
  // Counts only the two collect forms; a count(DISTINCT ...) holds values as well but adds nothing
  // to this total.
  std::uint64_t total = 0;
  for (std::size_t a = 0; a < plan.aggregates.size(); ++a) {
    if (plan.aggregates[a].op == Op::CollectSize) {
      for (const Group& group : table.groups) total += group.states[a].count;
    } else if (plan.aggregates[a].op == Op::CollectDistinctSize) {
      for (const Group& group : table.groups) total += distinct_count(group.states[a]);
    }
  }
  return total;
}

}  // namespace

// Sorts a property read into one of three ways: stored directory column, in place from the node,
// or the evaluator. A null expression, or one that is no property access, gives a default read
// with both flags off, which means the evaluator.
NodeRead node_read_of(const CypherExecutor& executor, const Expression* expression) {
  NodeRead read;
  const auto* access =
      expression != nullptr ? expression->as<Expression::PropertyAccess>() : nullptr;
  if (access == nullptr) return read;
  read.name = access->property;
  read.key = InternedKey::of(access->property);
  if (backend_disk_graph(executor.graph().backend) != nullptr) {
    // `in_place` stays false for a directory, so whatever the stored column cannot answer ends in
    // the evaluator.
    read.disk = true;
    return read;
  }
  read.in_place = true;
  const auto& aliases = executor.alias_keys();
  read.alias = !aliases.empty() && aliases.contains(read.key);
  return read;
}

bool read_node_value(const Context& cx, const NodeRead& read, std::uint32_t node,
                     const Expression& expression, const ResultRow& row, Value& into) {
  // The evaluator sees the node only through `row`, so the caller must have bound the variable to
  // `node` before this call.
  if (!read.in_place) {
    auto value = evaluate_expression(*cx.executor, expression, row);
    if (!value) return false;
    into = std::move(*value);
    return true;
  }
  const std::optional<NodeView> view = storage_resolve_node(cx.graph->backend, node);
  // A node that does not resolve reads as null and counts as success, so it does not decline the
  // query.
  if (!view) {
    into = Value::null();
    return true;
  }
  auto value = read.alias ? node_property_value(*view, read.name, *cx.graph)
                          : node_property_value_by_name(*view, read.name, read.key, *cx.graph);
  if (!value) return false;
  into = std::move(*value);
  return true;
}

}  // namespace edge_groups

std::optional<Result<FusedEdgeGroupsOutput, EngineError>> try_fused_edge_groups(
    const CypherExecutor& executor, std::span<const Clause> clauses) {
  using namespace edge_groups;
  const DirGraph& graph = executor.graph();
  const std::optional<Plan> plan = edge_groups_plan(graph, clauses);
  if (!plan) return std::nullopt;
  // Applies to a WITH only; a RETURN followed by the same clauses goes on.
  if (plan->with && clauses.size() > 2 &&
      (clauses[2].is<Clause::OrderBy>() || clauses[2].is<Clause::Skip>() ||
       clauses[2].is<Clause::Limit>())) {
    return std::nullopt;
  }
  const auto list = type_index_lookup(graph.type_index, *plan->start->node_type);
  if (!list) return std::nullopt;
  const std::vector<std::uint32_t> nodes = node_list_to_vec(*list);

  // Held until the function returns, so it spans the walk and the making of the rows.
  const auto scope = arena_begin_read(graph.backend);
  Context cx;
  cx.executor = &executor;
  cx.plan = &*plan;
  cx.graph = &graph;
  cx.backend = &resolve(graph.backend);
  const EdgePattern& edge = *plan->edge;
  // The matcher's own choice between a directory's neighbour lists and its edge cursor.
  cx.neighbour_lists =
      !edge.variable && !edge.needs_path_info && backend_disk_graph(*cx.backend) != nullptr;
  cx.test_far = !edge.skip_target_type_check;
  // One entry per key in plan order, because the Walker looks reads up by the key's index. Edge
  // and bare keys get a default entry to keep the positions aligned.
  for (const Key& key : plan->keys) {
    cx.key_reads.push_back(
        node_read_of(executor, key.role == Role::Edge || key.bare ? nullptr : key.expression));
  }
  for (const Aggregate& aggregate : plan->aggregates) {
    cx.agg_reads.push_back(
        node_read_of(executor, aggregate.role == Role::Edge ? nullptr : aggregate.argument));
  }

  ParallelRegion region = ParallelRegion::over(executor);
  // As the matcher's hop expansion, the walk takes the query pool by its size alone.
  const bool parallel = nodes.size() > 1 && backend_edge_walk_bound(*cx.backend) >= kParallelEdges;
  // A few start nodes with many edges each: one scan of the edge arrays instead of their lists.
  Walked walked;
  const ScanEnd scanned = scan_start_groups(cx, nodes, region, walked.table);
  // Any other outcome leaves the end at Done with the scan's table in place. When the scan does
  // not apply, `walked` is replaced as a whole, so nothing it may have left is counted twice.
  if (scanned == ScanEnd::Stopped) walked.end = RangeEnd::Stopped;
  if (scanned == ScanEnd::NotApplicable) {
    walked = walk_all(cx, nodes, region, parallel);
    // Float totals depend on the order they are added in: they are added again in match order.
    if (walked.end == RangeEnd::Done && parallel && float_summed(walked.table)) {
      walked = walk_all(cx, nodes, region, false);
    }
  }
  if (walked.end == RangeEnd::Declined) return std::nullopt;
  if (walked.end == RangeEnd::Stopped) {
    return std::unexpected(EngineError::execution(region.message()));
  }
  // The general path's MATCH fails once its matches pass the budget, or the safety ceiling when
  // none is set, and its collect() counts each non-null item against the same limit query-wide:
  // past either, it gives its own error.
  WorkBudget& budget = *executor.work_budget;
  const std::uint64_t limit = budget.max_work_units ? *budget.max_work_units : kSafetyCeiling;
  if (walked.table.rows > limit) return std::nullopt;
  const std::uint64_t collected = collected_items(*plan, walked.table);
  const std::uint64_t consumed = budget.consumed.load(std::memory_order_relaxed);
  // Testing `consumed > limit` first keeps the unsigned subtraction from wrapping. With a limit of
  // 100 and 70 consumed, 30 collected items still pass and 31 decline.
  if (consumed > limit || collected > limit - consumed) return std::nullopt;

  std::vector<Group>& groups = walked.table.groups;
  // The cut comes after the limit checks, so matches and collected items of all groups were
  // counted, including those dropped here. What remains is the groups met first.
  if (plan->group_limit && groups.size() > *plan->group_limit) {
    groups.resize(static_cast<std::size_t>(*plan->group_limit));
  }
  FusedEdgeGroupsOutput out;
  out.rows.columns = plan->columns;
  // One slot per group lets ranges finish in any order while the rows keep the order of the
  // groups.
  std::vector<std::optional<ResultRow>> made(groups.size());
  auto make_rows = [&](std::size_t begin, std::size_t end) {
    for (std::size_t g = begin; g < end; ++g) {
      if (region.check(g, CheckRule::Every4096th)) return;
      made[g] = group_row(executor, *plan, groups[g]);
    }
  };
  if (groups.size() >= kParallelGroupRows) {
    const std::size_t workers = std::max<std::size_t>(1, current_pool_concurrency());
    // A range has at least 64 groups: 1,000 groups on 8 workers would give 31 and are raised to
    // 64, while 4,096 groups give 128.
    region_run(region, groups.size(), std::max<std::size_t>(64, groups.size() / (4 * workers)),
               make_rows);
  } else {
    make_rows(0, groups.size());
  }
  // Must precede the loop over `made`: a stopped run leaves empty slots, which the loop would take
  // for a sum out of range and answer with a decline.
  if (region.stopped()) return std::unexpected(EngineError::execution(region.message()));
  out.rows.rows.reserve(groups.size());
  for (std::optional<ResultRow>& row : made) {
    // Declining here is still possible because the budget has not been touched, so the general
    // path starts from the same consumed count.
    if (!row) return std::nullopt;
    out.rows.rows.push_back(std::move(*row));
  }
  // The items the general path's collect() would have held, counted as it counts them.
  budget.consumed.fetch_add(collected, std::memory_order_relaxed);
  // The MATCH and the RETURN or WITH after it are answered; the caller goes on from the third
  // clause.
  out.clauses = 2;
  return out;
}

}  // namespace tarnel::engine::cypher
