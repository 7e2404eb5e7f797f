// query_bench GRAPH QUERIES.json [--runs N] [--rows OUT.jsonl] [--first] [--reopen N]
//
// Opens a graph (a .trn container or a disk-graph directory) and times a list of read queries
// on it through the query entry: the load once, then per query one warm-up run and N timed runs
// (5 by default), printing the rows, the best and the median milliseconds. QUERIES.json is a
// JSON array of {"name": ..., "q": ...} objects. With --rows, each query's result (from its
// warm-up run) is written as one JSON line {"name", "columns", "rows"} with values in the engine's
// JSON form, for comparing results with another system. A failing query prints its error and the
// run goes on; the exit status is 0 when every query ran, 1 when one failed, 2 when nothing could
// be run. With --first the warm-up run is timed too and its milliseconds printed in a fifth
// column: the first run of the first query is then the first query on the newly opened graph.
// With --reopen N each query is also timed N times as the first query on a graph opened anew in
// this running process (the open untimed, the graph object of the round before released first),
// and the best of those milliseconds printed in a last column: a first call that finds the
// process's code and allocator in use already, as a library's first call on a newly built graph
// object does.
//
// Each query runs as the viewer runs it (`visual::query_engine_run`): with the viewer's work
// budget and a deadline of the command line's default query time-out (30 s), no row limit and no
// parameters. The engine takes other paths under a work budget than without one, so a bare
// `execute_read` would time a form that no user's query takes.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/reader.h"
#include "engine/base/json/writer.h"
#include "engine/datatypes/value_json.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/query_params.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/io/open_graph.h"
#include "visual-core/model/core_error.h"
#include "visual-core/query/query_engine_run.h"

namespace query_bench {
namespace {

namespace json = tarnel::engine::json;
namespace cypher = tarnel::engine::cypher;
using Clock = std::chrono::steady_clock;

// The command line's default query time-out.
constexpr tarnel::visual::QueryTimeout kViewerTimeout{30, 0};

constexpr std::string_view kUsage =
    "usage: query_bench GRAPH QUERIES.json [--runs N] [--rows OUT.jsonl] [--first] "
    "[--reopen N]\n";

struct NamedQuery {
  std::string name;
  std::string text;
};

struct Arguments {
  std::string graph;
  std::string queries;
  int runs = 5;
  std::optional<std::string> rows;
  bool first = false;
  int reopen = 0;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--runs" || arg == "--rows" || arg == "--reopen") && i + 1 >= argc) {
      fmt::print(stderr, "query_bench: {} needs a value\n", arg);
      return std::nullopt;
    }
    if (arg == "--runs" || arg == "--reopen") {
      const std::string_view text = argv[++i];
      int& count = arg == "--runs" ? args.runs : args.reopen;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
      if (ec != std::errc() || end != text.data() + text.size() || count < 1) {
        fmt::print(stderr, "query_bench: {} needs a positive number, not '{}'\n", arg, text);
        return std::nullopt;
      }
    } else if (arg == "--rows") {
      args.rows = argv[++i];
    } else if (arg == "--first") {
      args.first = true;
    } else if (arg.starts_with("-")) {
      fmt::print(stderr, "query_bench: unexpected argument '{}'\n", arg);
      return std::nullopt;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) return std::nullopt;
  args.graph = positional[0];
  args.queries = positional[1];
  return args;
}

std::optional<std::vector<NamedQuery>> read_queries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fmt::print(stderr, "query_bench: cannot read '{}'\n", path);
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = json::parse_value(text);
  if (!parsed) {
    fmt::print(stderr, "query_bench: '{}': {}\n", path, parsed.error().text());
    return std::nullopt;
  }
  const auto bad = [&](std::string_view why) {
    fmt::print(stderr, "query_bench: '{}': {}\n", path, why);
    return std::nullopt;
  };
  if (!parsed->is_array()) return bad("expected an array of {\"name\", \"q\"} objects");
  std::vector<NamedQuery> out;
  for (const json::Value& item : parsed->as_array()) {
    const json::Value* name = item.is_object() ? item.as_object().find("name") : nullptr;
    const json::Value* q = item.is_object() ? item.as_object().find("q") : nullptr;
    if (name == nullptr || q == nullptr || !name->is_string() || !q->is_string()) {
      return bad("every entry needs a string \"name\" and a string \"q\"");
    }
    out.push_back({name->as_string(), q->as_string()});
  }
  return out;
}

std::string result_line(const std::string& name, const cypher::QueryResult& result) {
  return json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("name", name));
    TARNEL_TRY_VOID(w.key("columns"));
    TARNEL_TRY_VOID(w.begin_array());
    for (const std::string& column : result.columns) TARNEL_TRY_VOID(w.string(column));
    TARNEL_TRY_VOID(w.end_array());
    TARNEL_TRY_VOID(w.key("rows"));
    TARNEL_TRY_VOID(w.begin_array());
    for (const auto& row : result.rows) {
      TARNEL_TRY_VOID(w.begin_array());
      for (const auto& value : row) TARNEL_TRY_VOID(w.value(tarnel::engine::value_to_json(value)));
      TARNEL_TRY_VOID(w.end_array());
    }
    TARNEL_TRY_VOID(w.end_array());
    return w.end_object();
  });
}

}  // namespace
}  // namespace query_bench

int main(int argc, char** argv) {
  using namespace query_bench;
  const auto args = parse_arguments(argc, argv);
  if (!args) {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  const auto queries = read_queries(args->queries);
  if (!queries) return 2;
  std::optional<std::ofstream> rows_out;
  if (args->rows) {
    rows_out.emplace(*args->rows, std::ios::binary | std::ios::trunc);
    if (!*rows_out) {
      fmt::print(stderr, "query_bench: cannot write '{}'\n", *args->rows);
      return 2;
    }
  }

  const auto load_start = Clock::now();
  auto graph = tarnel::engine::open_graph_path(args->graph, tarnel::engine::LoadOptions{});
  const double load_ms = ms_since(load_start);
  if (!graph) {
    fmt::print(stderr, "query_bench: cannot open '{}': {}\n", args->graph, graph.error().message);
    return 2;
  }
  fmt::print("{:<28} {:>10.1f} ms\n", "load", load_ms);
  fmt::print("{:<28} {:>10} {:>10} {:>10}{}{}\n", "query", "rows", "best ms", "median ms",
             args->first ? fmt::format(" {:>10}", "first ms") : std::string(),
             args->reopen > 0 ? fmt::format(" {:>10}", "reopen ms") : std::string());
  std::fflush(stdout);

  bool failed = false;
  const cypher::QueryParams no_parameters;
  const auto run_as_viewer = [&](const tarnel::engine::DirGraph& graph, const std::string& text) {
    return tarnel::visual::query_engine_run(graph, text, no_parameters, kViewerTimeout,
                                            std::nullopt);
  };
  for (const NamedQuery& query : *queries) {
    const auto warm_start = Clock::now();
    auto warm = run_as_viewer(**graph, query.text);
    const double first_ms = ms_since(warm_start);
    if (!warm) {
      failed = true;
      fmt::print("{:<28} error: {}\n", query.name,
                 tarnel::visual::core_error_display(warm.error()));
      std::fflush(stdout);
      continue;
    }
    std::vector<double> times;
    for (int run = 0; run < args->runs; ++run) {
      const auto start = Clock::now();
      const auto result = run_as_viewer(**graph, query.text);
      times.push_back(ms_since(start));
      if (!result) {
        failed = true;
        fmt::print("{:<28} error on a timed run: {}\n", query.name,
                   tarnel::visual::core_error_display(result.error()));
        break;
      }
    }
    if (times.size() != static_cast<std::size_t>(args->runs)) continue;
    std::optional<double> reopen_ms;
    for (int round = 0; round < args->reopen; ++round) {
      // Released at the end of the round, before the next one opens the graph again.
      const auto fresh =
          tarnel::engine::open_graph_path(args->graph, tarnel::engine::LoadOptions{});
      if (!fresh) break;
      const auto start = Clock::now();
      const auto result = run_as_viewer(**fresh, query.text);
      const double ms = ms_since(start);
      if (!result) break;
      reopen_ms = std::min(reopen_ms.value_or(ms), ms);
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    fmt::print("{:<28} {:>10} {:>10.2f} {:>10.2f}{}{}\n", query.name, warm->rows.size(), times[0],
               median, args->first ? fmt::format(" {:>10.2f}", first_ms) : std::string(),
               args->reopen > 0
                   ? fmt::format(" {:>10}",
                                 reopen_ms ? fmt::format("{:.2f}", *reopen_ms) : std::string("-"))
                   : std::string());
    std::fflush(stdout);
    if (rows_out) *rows_out << result_line(query.name, *warm) << '\n';
  }
  if (rows_out) {
    rows_out->close();
    if (!*rows_out) {
      fmt::print(stderr, "query_bench: cannot write '{}'\n", *args->rows);
      return 2;
    }
  }
  return failed ? 1 : 0;
}
