/*
 * Runs the algorithm a procedure call names and wraps its result as rows.
 * `run_typed_algorithm_procedure` reads the type filters, runs one algorithm to its end and hands
 * the result to `node_rows`, `component_rows` or `single_row`; `or_failure` carries an algorithm's
 * error text into the query's error type on the way. Those rows are lazy: their closures own the
 * result and copies of the YIELD items, so they can be read after the call has returned. The ready
 * set takes a longer path: it first evaluates the `done` predicate on the graph's nodes, then runs
 * its algorithm on the nodes found and materializes the rows before returning.
 */
#include "engine/graph/cypher/procedures/typed_algorithm_adapters.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/call_deadline.h"
#include "engine/base/white_space.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/eccentricity.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/ready_set.h"
#include "engine/graph/algorithms/triangles.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/procedures/procedure_rows.h"
#include "engine/graph/cypher/procedures/procedure_scope.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::cypher {
namespace {

// Nodes between two stop tests while the done set is built. The tests fall at k = 0, 65536, 131072
// and so on, so 100,000 nodes cost two of them and an already cancelled query stops before its
// first predicate.
constexpr std::uint64_t kDoneSetStride = 65536;

constexpr char kReadySetDoneText[] =
    "CALL ready_set(): requires a `done` predicate over `n`, e.g. done: 'n.status = \"done\"'";

CallDeadline call_deadline(const CypherExecutor& executor) {
  return CallDeadline{executor.deadline, executor.cancel};
}

// One row per (node, value) pair, the value under `column`, made on demand; `number` is the
// entry's value as the number `make_value` makes a Value of.
template <class Entries, class MakeValue, class Number>
LazyProcedureRows node_rows(Entries entries, std::string_view column,
                            std::span<const YieldItem> yield_items, MakeValue make_value,
                            Number number) {
  LazyProcedureRows lazy;
  // Read before the move below, after which `entries` no longer has a dependable size.
  lazy.count = entries.size();
  using Entry = typename Entries::value_type;
  // Shared and const: the column, number and fill closures all read this one copy of the entries,
  // which lives as long as the last of them.
  auto held = std::make_shared<const Entries>(std::move(entries));
  lazy.columns = yielded_value_column(
      yield_items, column, [held, make_value](std::size_t i) { return make_value((*held)[i]); });
  lazy.numbers = yielded_number_column(yield_items, column, number_column_of(held, number));
  // The column name and the YIELD items are copied because the view and the span borrow from the
  // caller, while `fill` may run after the caller's data is gone.
  lazy.fill = [held, column = std::string(column),
               items = std::vector<YieldItem>(yield_items.begin(), yield_items.end()),
               make_value](std::size_t i, ResultRow& into) {
    const Entry& entry = (*held)[i];
    // Binds by the YIELD item's name and stores under its output name. A name that is neither
    // "node" nor the column binds nothing here.
    refill_yielded_row(items, into, [&](std::string_view name, std::string output, ResultRow& row) {
      if (name == "node") {
        bindings_insert_node(row.node_bindings, std::move(output), entry.node);
      } else if (name == column) {
        bindings_insert_value(row.projected, std::move(output), make_value(entry));
      }
    });
  };
  return lazy;
}

// The one row of a whole-graph measure.
template <class Fill>
LazyProcedureRows single_row(std::span<const YieldItem> yield_items, Fill fill) {
  // Only `count` and `fill` are set, so the row is made by `fill` alone; its index argument is
  // ignored because there is a single row. `fill` is copied into the closure, so whatever it
  // captures must be held by value.
  LazyProcedureRows lazy;
  lazy.count = 1;
  lazy.fill = [items = std::vector<YieldItem>(yield_items.begin(), yield_items.end()), fill](
                  std::size_t, ResultRow& into) { refill_yielded_row(items, into, fill); };
  return lazy;
}

// Query integers are signed, hence the cast; counts up to 2^63 - 1 keep their value.
Value count_value(const algorithms::NodeCount& entry) {
  return Value::int64(static_cast<std::int64_t>(entry.value));
}

// Must read the same field as `count_value`: both describe one column, once as a Value and once as
// a bare number.
std::uint64_t count_number(const algorithms::NodeCount& entry) { return entry.value; }

double score_number(const algorithms::NodeScore& entry) { return entry.score; }

// The members of every component in order, each with its component's position.
LazyProcedureRows component_rows(algorithms::ComponentMembers components,
                                 std::span<const YieldItem> yield_items) {
  // `nodes` and `positions` run in parallel, one entry per member. With nodes 4, 7, 2 and
  // positions 0, 0, 1 there are three rows, and row 2 yields node 2 with component 1.
  LazyProcedureRows lazy;
  lazy.count = components.nodes.size();
  auto held = std::make_shared<const algorithms::ComponentMembers>(std::move(components));
  lazy.columns = yielded_value_column(yield_items, "component", [held](std::size_t i) {
    return Value::int64(static_cast<std::int64_t>(held->positions[i]));
  });
  NumberColumn positions;
  // Fills a batch of consecutive rows: `first` = 2 with three slots reads positions 2, 3 and 4.
  // The caller keeps `first` plus the batch size within `count`.
  positions.integers = [held](std::size_t first, std::span<std::int64_t> out) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k] = static_cast<std::int64_t>(held->positions[first + k]);
    }
  };
  lazy.numbers = yielded_number_column(yield_items, "component", std::move(positions));
  lazy.fill = [held, items = std::vector<YieldItem>(yield_items.begin(), yield_items.end())](
                  std::size_t i, ResultRow& into) {
    refill_yielded_row(items, into, [&](std::string_view name, std::string output, ResultRow& row) {
      if (name == "node") {
        bindings_insert_node(row.node_bindings, std::move(output), held->nodes[i]);
      } else if (name == "component") {
        bindings_insert_value(row.projected, std::move(output),
                              Value::int64(static_cast<std::int64_t>(held->positions[i])));
      }
    });
  };
  return lazy;
}

// Takes the result by value so that the error text or the payload can be moved out instead of
// copied.
template <class T>
Result<T, EngineError> or_failure(Result<T, std::string> result) {
  if (!result) return std::unexpected(EngineError::execution(std::move(result).error()));
  return std::move(*result);
}

}  // namespace

// The match is exact and case-sensitive, so the name has to be normalized before. "triangle_count"
// and "transitivity" share an algorithm because its one row carries both measures. "ready_set" is
// not among the names; it has its own entry point below.
std::optional<TypedAlgorithm> typed_algorithm_of(std::string_view name) {
  if (name == "k_core" || name == "coreness") return TypedAlgorithm::KCore;
  if (name == "connected_components" || name == "weakly_connected_components") {
    return TypedAlgorithm::Components;
  }
  if (name == "triangle_count" || name == "transitivity") return TypedAlgorithm::Triangles;
  if (name == "clustering_coefficient" || name == "local_clustering_coefficient") {
    return TypedAlgorithm::Clustering;
  }
  if (name == "eccentricity") return TypedAlgorithm::Eccentricity;
  if (name == "diameter") return TypedAlgorithm::Diameter;
  return std::nullopt;
}

algorithms::TypeScope read_type_filters(const PropMap& params) {
  algorithms::TypeScope scope;
  scope.node_types = config_string_list(params, "node_type");
  scope.connection_types = connection_type_keys(config_string_list(params, "relationship"));
  return scope;
}

// The algorithm finishes before this returns; only the making of rows is put off. The rows capture
// the result, never the executor, the scope or the graph, so reading them later does not touch the
// graph again.
LazyRowsResult run_typed_algorithm_procedure(const CypherExecutor& executor,
                                             TypedAlgorithm algorithm, const PropMap& params,
                                             std::span<const YieldItem> yield_items) {
  const DirGraph& graph = executor.graph();
  const algorithms::TypeScope scope = read_type_filters(params);
  const CallDeadline deadline = call_deadline(executor);
  switch (algorithm) {
    case TypedAlgorithm::KCore: {
      TARNEL_TRY(auto cores, or_failure(algorithms::graph_k_core(graph, scope, deadline)));
      return node_rows(std::move(cores), "coreness", yield_items, count_value, count_number);
    }
    case TypedAlgorithm::Components: {
      TARNEL_TRY(auto components,
                 or_failure(algorithms::graph_component_members(graph, scope, deadline)));
      return component_rows(std::move(components), yield_items);
    }
    case TypedAlgorithm::Triangles: {
      TARNEL_TRY(const auto count,
                 or_failure(algorithms::graph_triangle_count(graph, scope, deadline)));
      // `count` is captured by value because the lambda outlives this block. One run serves both
      // measures, and a measure that is not yielded is not turned into a Value.
      return single_row(
          yield_items, [count](std::string_view name, std::string output, ResultRow& row) {
            if (name == "triangles") {
              bindings_insert_value(row.projected, std::move(output),
                                    Value::int64(static_cast<std::int64_t>(count.triangles)));
            } else if (name == "transitivity") {
              bindings_insert_value(row.projected, std::move(output),
                                    Value::float64(count.transitivity));
            }
          });
    }
    case TypedAlgorithm::Clustering: {
      TARNEL_TRY(auto coefficients, or_failure(algorithms::graph_local_clustering_coefficient(
                                        graph, scope, deadline)));
      // Coefficients are fractions, so this case pairs a Float64 maker with `score_number` instead
      // of the two count functions.
      return node_rows(
          std::move(coefficients), "coefficient", yield_items,
          [](const algorithms::NodeScore& entry) { return Value::float64(entry.score); },
          score_number);
    }
    case TypedAlgorithm::Eccentricity: {
      TARNEL_TRY(auto eccentricities,
                 or_failure(algorithms::graph_eccentricity(graph, scope, deadline)));
      return node_rows(std::move(eccentricities), "eccentricity", yield_items, count_value,
                       count_number);
    }
    case TypedAlgorithm::Diameter: {
      TARNEL_TRY(const std::uint64_t diameter,
                 or_failure(algorithms::graph_diameter(graph, scope, deadline)));
      return single_row(
          yield_items, [diameter](std::string_view name, std::string output, ResultRow& row) {
            if (name == "diameter") {
              bindings_insert_value(row.projected, std::move(output),
                                    Value::int64(static_cast<std::int64_t>(diameter)));
            }
          });
    }
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new algorithm is added without a case.
  return LazyProcedureRows{};
}

ProcedureRows run_ready_set_procedure(const CypherExecutor& executor, const PropMap& params,
                                      std::span<const YieldItem> yield_items) {
  const algorithms::TypeScope filters = read_type_filters(params);
  const Value* done_value = prop_map_lookup(params, "done");
  // The order of the tests matters: the pointer first, then the kind, and only then the text. A
  // missing `done`, a number and '  ' all end in the same error.
  if (done_value == nullptr || done_value->kind() != ValueKind::String ||
      trim_white_space(done_value->as_string()).empty()) {
    return std::unexpected(EngineError::execution(kReadySetDoneText));
  }
  // Parsed before the graph is read, so a malformed predicate fails without a scan.
  TARNEL_TRY(const Predicate condition, parse_scope_predicate(done_value->as_string()));
  const DirGraph& graph = executor.graph();
  algorithms::NodeSet done;
  {
    // The enclosing block limits the arena's read scope to the predicate pass; it is released
    // before the ready set algorithm starts.
    const auto guard = arena_begin_read(graph.backend);
    // Covers the whole graph rather than the `node_type` candidates, so `done` can also hold nodes
    // of other types.
    const std::vector<std::uint32_t> nodes = collect_node_indices(backend_node_iter(graph.backend));
    // One row is reused for all nodes; clearing its bindings in each pass leaves `n` bound to the
    // current node only.
    ResultRow row;
    for (std::uint64_t k = 0; k < nodes.size(); ++k) {
      if (k % kDoneSetStride == 0) {
        if (auto stop = check_deadline_or_cancel(executor, 0)) {
          return std::unexpected(EngineError::execution(std::move(*stop)));
        }
      }
      row.node_bindings.clear();
      bindings_insert_node(row.node_bindings, "n", nodes[k]);
      TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, condition, row));
      // Only a definite True counts. A predicate that comes out unknown, as a comparison with null
      // does, leaves the node not done.
      if (holds == TriBool::True) done.insert(nodes[k]);
    }
  }
  // Points into `filters`, which therefore has to outlive the call below. Null tells the algorithm
  // that no relationship filter was given.
  const ConnectionTypeKeys* keys = filters.connection_types ? &*filters.connection_types : nullptr;
  TARNEL_TRY(auto ready, or_failure(algorithms::graph_ready_set(graph, filters.node_types, keys,
                                                                done, call_deadline(executor))));
  return materialize_procedure_rows(executor, node_rows(std::move(ready), "dependency_count",
                                                        yield_items, count_value, count_number));
}

}  // namespace tarnel::engine::cypher
