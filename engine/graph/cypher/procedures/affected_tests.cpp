// affected_tests: the tests that a change of some source files can reach. From the `File` nodes of
// the changed paths the walk follows `IMPORTS` edges backwards, level by level up to `max_depth`,
// and reports every test it reached with its distance from the nearest changed file.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/procedures/analysis_procedures.h"
#include "engine/graph/cypher/values/value_coercions.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::string_view kName = "affected_tests";
// Used when `max_depth` is absent or is neither an Int64 nor a Float64.
constexpr std::uint64_t kDefaultMaxDepth = 10;

// Items of other kinds are dropped without an error: `['a.py', 3]` gives just `a.py`. A list with
// no String at all gives an empty result, which `affected_tests` answers with no rows.
std::vector<std::string> string_items(const std::vector<Value>& items) {
  std::vector<std::string> texts;
  for (const Value& item : items) {
    if (item.kind() == ValueKind::String) texts.emplace_back(item.as_string());
  }
  return texts;
}

// The changed paths: a List's String items; a bracketed text read as a list; any other text as the
// one path it names.
Result<std::vector<std::string>, EngineError> read_files(const PropMap& params) {
  const Value* value = prop_map_lookup(params, "files");
  if (value == nullptr) {
    return std::unexpected(EngineError::execution(
        fmt::format("CALL {0}: missing required parameter 'files'. Use map syntax \u2014 e.g. CALL "
                    "{0}({{files: ['src/foo.py'], max_depth: 5}}).",
                    kName)));
  }
  if (value->kind() == ValueKind::List) return string_items(value->as_list());
  if (value->kind() == ValueKind::String) {
    if (value->as_string().starts_with('[')) return string_items(value_to_list(*value));
    return std::vector<std::string>{std::string(value->as_string())};
  }
  return std::unexpected(EngineError::execution(
      fmt::format("CALL {}: parameter 'files' must be a list of file paths (got {}).", kName,
                  debug_string(*value))));
}

// Never fails; odd values are brought into range instead. -3 gives 0, 2.9 gives 2, NaN gives 0,
// and a String gives the default of 10.
std::uint64_t read_max_depth(const PropMap& params) {
  const Value* value = prop_map_lookup(params, "max_depth");
  if (value == nullptr) return kDefaultMaxDepth;
  if (value->kind() == ValueKind::Int64) {
    return value->as_int64() < 0 ? 0 : static_cast<std::uint64_t>(value->as_int64());
  }
  if (value->kind() == ValueKind::Float64) {
    const double x = std::trunc(value->as_float64());
    if (std::isnan(x) || x <= 0.0) return 0;
    // The constant is 2^64, the first double beyond the range of `std::uint64_t`. Converting such
    // a value is undefined behaviour, so it has to be capped before the cast below.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
  }
  return kDefaultMaxDepth;
}

// Path → node index of the `File` nodes with a String id; a later node of the same path wins.
std::unordered_map<std::string, std::uint32_t> file_paths(const DirGraph& graph,
                                                          const TypeNodeList& files) {
  std::unordered_map<std::string, std::uint32_t> paths;
  for (const std::uint32_t node : files) {
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    // An index entry that storage cannot resolve is skipped, so it does not fail the call.
    if (!view) continue;
    const ValueLookup id = node_view_id(*view);
    const Value* text = id.get();
    if (text == nullptr || text->kind() != ValueKind::String) continue;
    paths.insert_or_assign(std::string(text->as_string()), node);
  }
  return paths;
}

// Keeps the path next to its finished row, so the rows can be sorted by path even when the query
// yields `depth` alone.
struct TestRow {
  std::string test_file;
  ResultRow row;
};

}  // namespace

AnalysisRows affected_tests(const DirGraph& graph, const PropMap& params,
                            std::span<const YieldItem> yield_items) {
  TARNEL_TRY(const std::vector<std::string> files, read_files(params));
  std::vector<ResultRow> rows;
  // Comes before the YIELD check, so a call with no usable paths returns no rows whatever it
  // yields.
  if (files.empty()) return rows;
  const std::uint64_t max_depth = read_max_depth(params);
  const std::optional<std::string> file_column = yield_output_name(yield_items, "test_file");
  const std::optional<std::string> depth_column = yield_output_name(yield_items, "depth");
  if (!file_column && !depth_column) {
    return std::unexpected(EngineError::execution(
        fmt::format("CALL {}: must YIELD at least one of 'test_file', 'depth'.", kName)));
  }
  const std::optional<TypeNodeList> file_nodes =
      type_index_lookup(graph.type_index, code_graph::kFile);
  // A graph whose type index has no entry for the file type gives an empty result, not an error.
  if (!file_nodes) return rows;
  const auto paths = file_paths(graph, *file_nodes);

  // Every node reached with the depth at which it was first reached; changed files at 0.
  std::unordered_map<std::uint32_t, std::uint64_t> depth_of;
  std::deque<std::pair<std::uint32_t, std::uint64_t>> queue;
  for (const std::string& path : files) {
    const auto found = paths.find(path);
    // Paths the graph does not know are ignored. A path listed twice is queued once, because the
    // second insert below reports that the node was already there.
    if (found == paths.end()) continue;
    if (depth_of.insert_or_assign(found->second, 0).second) queue.emplace_back(found->second, 0);
  }
  while (!queue.empty()) {
    const auto [node, depth] = queue.front();
    queue.pop_front();
    // A node at the limit is kept in `depth_of` but not expanded. With `max_depth` 1 the direct
    // importers are found and nothing beyond them; with 0 no importer is reached and the result is
    // empty.
    if (depth >= max_depth) continue;
    NodeEdgeCursor cursor = backend_node_edges(graph.backend, node, Direction::Incoming);
    while (const auto step = cursor.next()) {
      if (step->edge.connection_type != code_graph::kImports.value()) continue;
      const std::uint32_t importer = step->edge.source;
      // `emplace` leaves an existing entry alone, and the queue is first in, first out, so the
      // first depth recorded is the smallest. If b imports the changed a, and c imports both a and
      // b, c is recorded at 1 and not 2. This also ends the walk on import cycles.
      if (depth_of.emplace(importer, depth + 1).second) queue.emplace_back(importer, depth + 1);
    }
  }

  std::vector<TestRow> found;
  for (const auto& [node, depth] : depth_of) {
    // Depth 0 marks the changed files themselves. They are not reported, even when one of them is
    // a test or imports another changed file.
    if (depth == 0) continue;
    const std::optional<NodeView> view = storage_resolve_node(graph.backend, node);
    if (!view) continue;
    const std::optional<Value> is_test = node_column_property_value(*view, code_graph::kIsTest);
    // A missing property or a value that is not a Boolean counts as not being a test, so a text
    // `'true'` does not qualify.
    if (!is_test || is_test->kind() != ValueKind::Boolean || !is_test->as_boolean()) continue;
    const ValueLookup id = node_view_id(*view);
    const Value* text = id.get();
    if (text == nullptr || text->kind() != ValueKind::String) continue;
    TestRow test{std::string(text->as_string()), {}};
    if (file_column) {
      bindings_insert_value(test.row.projected, *file_column, Value::string(test.test_file));
    }
    if (depth_column) {
      bindings_insert_value(test.row.projected, *depth_column,
                            Value::int64(static_cast<std::int64_t>(depth)));
    }
    found.push_back(std::move(test));
  }
  // `depth_of` iterates in hash order, so sorting by path is what gives the rows a meaningful
  // order.
  std::ranges::stable_sort(found, {}, &TestRow::test_file);
  rows.reserve(found.size());
  for (TestRow& test : found) rows.push_back(std::move(test.row));
  return rows;
}

}  // namespace tarnel::engine::cypher
