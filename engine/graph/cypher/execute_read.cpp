#include "engine/graph/cypher/execute_read.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/base/heap_retention.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/codec_literals.h"
#include "engine/graph/cypher/binder/dynamic_labels.h"
#include "engine/graph/cypher/binder/lint.h"
#include "engine/graph/cypher/binder/mutation_test.h"
#include "engine/graph/cypher/binder/schema_errors.h"
#include "engine/graph/cypher/binder/scope_check.h"
#include "engine/graph/cypher/binder/text_embedder.h"
#include "engine/graph/cypher/binder/text_score_rewrite.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/executor_messages.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/optimizer/explain.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "engine/graph/cypher/parser/parse_cache.h"
#include "engine/graph/values/node_refs.h"

namespace tarnel::engine::cypher {
namespace {

// Stack that preparing a query at the deepest nesting the parser allows may need (the sanitizer
// build's frames included), and the segment it gets when less than that is left.
constexpr std::size_t kPrepareStackRedZone = std::size_t{6} << 20;
constexpr std::size_t kPrepareStackSegment = std::size_t{16} << 20;

using Clock = Deadline::Clock;

const QueryParams& no_parameters() {
  static const QueryParams empty;
  return empty;
}

// The text a failed run reports: its own message for execution errors, else the error's text.
std::string run_failure_text(const EngineError& error) {
  if (const auto* e = error.as<EngineError::CypherExecution>()) return e->message;
  return fmt_engine_error(error);
}

// The caller's parameters are borrowed, never copied (a query vector is a long list); a run with
// embedded text_score() texts owns its own map, the caller's parameters plus those vectors.
struct Prepared {
  SharedPlan plan;
  SharedWarnings warnings;
  std::optional<QueryParams> own_parameters;
  OutputCodecs output_codecs;

  [[nodiscard]] const QueryParams& run_parameters(const QueryParams& callers) const {
    return own_parameters ? *own_parameters : callers;
  }
};

// A query prepared after a cache miss, with its output codecs, its lint warnings and, when it
// embedded text_score() texts, the parameters it runs with (the caller's plus their vectors); a
// plan whose findings depend on what the graph may yet declare (a property finding, a diagnostic on
// a declared type) is not cached.
struct PreparedQuery {
  CypherQuery query;
  OutputCodecs output_codecs;
  SharedWarnings warnings;
  std::optional<QueryParams> embedded_parameters;
  bool cacheable = true;
};

// Parsing, parameter resolution, codec decoding, checks, lint, text_score() rewriting and
// optimisation of a query that missed the cache.
Result<PreparedQuery, EngineError> prepare_plan(const DirGraph& graph, std::string_view text,
                                                const QueryParams& params, const NameSet& skip,
                                                const ExecuteOptions& options) {
  auto parsed = parse_cached(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  CypherQuery query = std::move(*parsed);
  if (auto resolved = resolve_query_parameters(query.clauses, params); !resolved) {
    return std::unexpected(std::move(resolved.error()));
  }
  ParameterNameSet names;
  for (const Clause& clause : query.clauses) collect_parameter_names(clause, names);
  for (const std::string& name : names) {
    if (!params.contains(name)) {
      return std::unexpected(EngineError::execution(fmt::format("Missing parameter: ${}", name)));
    }
  }
  // The output codecs follow the RETURN as written, before a pass fuses it into another clause.
  OutputCodecs output_codecs;
  if (options.property_codecs != nullptr && !options.property_codecs->empty()) {
    const CodecMap codecs = codec_map_of(*options.property_codecs);
    decode_query_literals(query.clauses, codecs);
    output_codecs = output_codecs_of(query.clauses, codecs);
  }
  if (auto scoped = check_query_scopes(query.clauses, graph); !scoped) {
    return std::unexpected(EngineError(std::move(scoped.error())));
  }
  LintFindings findings = lint_query(query, graph, params);
  // A locked schema refuses an undeclared property read or a declared-type conflict; nothing of
  // the lint is printed then.
  if (graph.schema_locked) {
    if (auto known = check_unknown_properties(findings.unknown_properties, graph); !known) {
      return std::unexpected(EngineError(std::move(known.error())));
    }
    if (auto typed = unknown_property_locked_error(findings.predicate_diagnostics); !typed) {
      return std::unexpected(EngineError(std::move(typed.error())));
    }
  }
  const bool cacheable =
      findings.unknown_properties.empty() &&
      std::none_of(findings.predicate_diagnostics.begin(), findings.predicate_diagnostics.end(),
                   [](const PredicateDiagnostic& d) { return d.locked_error; });
  std::vector<std::string> warnings = render_lint_warnings(std::move(findings));
  format_warning_line(warnings);
  auto texts = prepare_text_score_parameters(query.clauses, params);
  if (!texts) return std::unexpected(EngineError::execution(std::move(texts.error())));
  std::optional<QueryParams> embedded_parameters;
  if (!texts->empty() && !query.explain) {
    auto embedded = embed_text_score_inputs(options.embedder, params, *texts);
    if (!embedded) return std::unexpected(std::move(embedded.error()));
    embedded_parameters = std::move(*embedded);
  }
  optimize_query(query, graph, embedded_parameters ? *embedded_parameters : params, skip);
  if (options.lazy_return) mark_return_lazy_eligible(query);
  return PreparedQuery{std::move(query), std::move(output_codecs),
                       std::make_shared<const std::vector<std::string>>(std::move(warnings)),
                       std::move(embedded_parameters), cacheable};
}

void resolve_result_node_refs(const DirGraph& graph, QueryResult& result) {
  NodeRefContext context(graph);
  for (auto& row : result.rows) {
    for (Value& cell : row) {
      if (auto resolved = resolve_node_refs(context, cell)) cell = std::move(*resolved);
    }
  }
}

void finish_result(QueryResult& result, const Prepared& prepared, const ExecuteOptions& options,
                   Clock::time_point start) {
  QueryStats& stats = ensure_stats(result);
  if (!prepared.warnings->empty()) {
    std::vector<std::string> warnings = *prepared.warnings;
    warnings.insert(warnings.end(), std::make_move_iterator(stats.warnings.begin()),
                    std::make_move_iterator(stats.warnings.end()));
    stats.warnings = std::move(warnings);
  }
  stats.elapsed_ms = elapsed_ms_between(start, Clock::now());
  if (const auto deadline = options.deadline.instant()) {
    stats.timeout_ms = elapsed_ms_between(start, *deadline);
  }
  result.output_format = prepared.plan->output_format;
}

Result<QueryResult, EngineError> run_plan(const DirGraph& graph, const Prepared& prepared,
                                          const QueryParams& params, const ExecuteOptions& options,
                                          Clock::time_point start) {
  const CypherQuery& plan = *prepared.plan;
  const std::unique_ptr<CypherExecutor> executor =
      new_cypher_executor(graph, prepared.run_parameters(params), options.deadline);
  executor->work_budget = std::make_shared<WorkBudget>(options.max_work_units);
  executor->csv_import = options.csv_import;
  executor->cancel = options.cancel_flag;
  executor->row_limit = options.row_limit;
  executor->streaming = options.lazy_return;
  executor->parallel = options.parallel;
  auto ran = run_query(*executor, plan, options.row_limit, options.announce_row_limit);
  if (!ran) {
    if (options.cancel_flag && options.cancel_flag->is_cancelled()) {
      return std::unexpected(EngineError::Cancelled{});
    }
    if (const auto deadline = options.deadline.instant(); deadline && options.deadline.passed()) {
      return std::unexpected(EngineError::CypherTimeout{elapsed_ms_between(start, Clock::now()),
                                                        elapsed_ms_between(start, *deadline),
                                                        run_failure_text(ran.error())});
    }
    if (ran.error().is<EngineError::CypherExecution>())
      return std::unexpected(std::move(ran.error()));
    return std::unexpected(EngineError::execution(run_failure_text(ran.error())));
  }
  QueryResult result = std::move(*ran);
  encode_result_rows(prepared.output_codecs, result.rows);
  resolve_result_node_refs(graph, result);
  finish_result(result, prepared, options, start);
  return result;
}

}  // namespace

std::uint64_t elapsed_ms_between(Deadline::TimePoint from, Deadline::TimePoint to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

Result<QueryResult, EngineError> execute_read(const DirGraph& graph, std::string_view query_text,
                                              const ExecuteOptions& options) {
  const Clock::time_point start = Clock::now();
  const QueryParams& params = options.parameters ? *options.parameters : no_parameters();
  const NameSet& skip = options.disabled_passes ? *options.disabled_passes : empty_name_set();
  const bool has_codecs = options.property_codecs && !options.property_codecs->empty();
  const bool use_cache = params.empty() && skip.empty() && !has_codecs;
  const PlanCacheKey key{graph.graph_number, graph.generation, graph.schema_locked,
                         options.lazy_return, hash_query_text(query_text)};

  Prepared prepared;
  std::optional<CachedPlan> hit;
  if (use_cache) hit = process_plan_cache().lookup(key, query_text);
  if (hit) {
    format_warning_line(*hit->warnings);
    prepared = Prepared{std::move(hit->plan), std::move(hit->warnings), {}, {}};
  } else {
    // Preparing walks the tree recursively in many places (scopes, lint, rewrites, passes, column
    // names); the parser's nesting limit bounds their depth, and this guarantees the stack that
    // depth needs on any thread, a small-stacked one included.
    auto query = maybe_grow([&] { return prepare_plan(graph, query_text, params, skip, options); },
                            kPrepareStackRedZone, kPrepareStackSegment);
    if (!query) return std::unexpected(std::move(query.error()));
    prepared.plan = std::make_shared<const CypherQuery>(std::move(query->query));
    prepared.output_codecs = std::move(query->output_codecs);
    prepared.warnings = std::move(query->warnings);
    prepared.own_parameters = std::move(query->embedded_parameters);
    // Embedded texts are parameters of this run only: such a plan is never shared.
    if (use_cache && query->cacheable && prepared.run_parameters(params).empty() &&
        !query_has_mutation(*prepared.plan)) {
      process_plan_cache().insert(key, query_text, CachedPlan{prepared.plan, prepared.warnings});
    }
  }
  const CypherQuery& plan = *prepared.plan;

  const bool writes = query_has_mutation(plan);
  if (writes && !plan.explain) {
    return std::unexpected(EngineError::Argument{std::string(kReadOnlyRefusal)});
  }
  if (plan.explain) {
    QueryResult result;
    for (const char* column : kExplainColumns) result.columns.emplace_back(column);
    result.rows = explain_plan_rows(plan, graph);
    finish_result(result, prepared, options, start);
    result.has_mutation = writes;
    result.is_explain = true;
    return result;
  }

  // The run's memory is freed on return from `run_plan`: only then can it be given back.
  auto result = run_plan(graph, prepared, params, options, start);
  release_freed_heap_after_query(result.has_value());
  return result;
}

}  // namespace tarnel::engine::cypher
