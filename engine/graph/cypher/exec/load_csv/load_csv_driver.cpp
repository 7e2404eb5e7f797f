/*
 * Runs a query that opens with LOAD CSV by feeding the file's records through the remaining
 * clauses in batches. The source is evaluated, reduced to a local path and checked against the
 * executor's import policy before the file is opened, and the canonical path from that check is
 * the one opened. Each record becomes a row binding the clause's variable; each batch goes through
 * run_clause_pipeline, and the outputs collect in one RowSet. If a later clause needs all rows
 * together, the file is read as a single batch of capped size.
 */
#include "engine/graph/cypher/exec/load_csv/load_csv_driver.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "engine/base/io_error.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/load_csv/load_csv.h"
#include "engine/graph/cypher/exec/subquery/subquery_bindings.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/optimizer/clause_labels.h"
#include "engine/graph/cypher/parser/walkers.h"

namespace tarnel::engine::cypher {
namespace {

constexpr char kDisabledPolicy[] =
    "LOAD CSV is not enabled for this connection. Reading local files is a capability the caller "
    "must be granted: it is on by default for in-process use (Python API, embedding library and "
    "the CLI) and off by default for remote callers, so a Bolt client cannot read arbitrary "
    "server files. Start tarnel-bolt-server with `--allow-csv-import <DIR>` to allow imports from "
    "a specific directory, or load the file client-side and pass the rows in as a parameter.";

using Text = Result<std::string, std::string>;

// Equal means that the prefix test succeeds and leaves nothing over: "CLUSTER" matches "cluster",
// but "cluster2" leaves "2" and does not.
bool equals_ignore_ascii_case(std::string_view text, std::string_view word) {
  const auto rest = strip_prefix_ignore_ascii_case(text, word);
  return rest && rest->empty();
}

// The fused plan clauses and the spatial join close the list of clause kinds.
bool is_fused_plan_clause(const Clause& clause) {
  // The index follows the variant's order of alternatives, so this kind must stay the first fused
  // one, and an alternative added after it counts as fused too.
  static const std::size_t first_fused =
      Clause::Kind(std::in_place_type<Clause::FusedOptionalMatchAggregate>).index();
  return clause.kind.index() >= first_fused;
}

bool items_aggregate(const std::vector<ReturnItem>& items) {
  for (const ReturnItem& item : items) {
    if (expression_contains_aggregate(item.expression)) return true;
  }
  return false;
}

// Why the clause needs every row of the file at once, or none when it acts row by row.
std::optional<std::string> whole_input_reason(const Clause& clause) {
  // The reasons are sentence parts, placed after "because" in run_load_csv's error. The first that
  // applies wins, so RETURN DISTINCT count(n) names DISTINCT and not the aggregate. Run per batch,
  // such clauses would give wrong results: LIMIT 10 over two batches could let 20 rows through.
  if (is_fused_plan_clause(clause)) {
    return fmt::format("{} is not batchable", clause_plan_label(clause));
  }
  if (const auto* r = clause.as<Clause::Return>()) {
    if (r->clause.distinct) return "RETURN DISTINCT dedupes across the whole result";
    if (r->clause.having) return "HAVING filters post-aggregation";
    if (items_aggregate(r->clause.items)) return "RETURN aggregates over the whole result";
    return std::nullopt;
  }
  if (const auto* w = clause.as<Clause::With>()) {
    if (w->clause.distinct) return "WITH DISTINCT dedupes across the whole result";
    if (items_aggregate(w->clause.items)) return "WITH aggregates over the whole result";
    return std::nullopt;
  }
  if (clause.is<Clause::OrderBy>()) return "ORDER BY sorts the whole result";
  if (clause.is<Clause::Skip>()) return "SKIP counts across the whole result";
  if (clause.is<Clause::Limit>()) return "LIMIT counts across the whole result";
  if (clause.is<Clause::LoadCsv>()) return "LOAD CSV cannot appear twice";
  if (clause.is<Clause::Union>()) return "UNION combines whole result sets";
  if (const auto* call = clause.as<Clause::Call>()) {
    const std::string& name = call->clause.procedure_name;
    if (equals_ignore_ascii_case(name, "tarnel.cluster") ||
        equals_ignore_ascii_case(name, "cluster")) {
      return "cluster() consumes the whole incoming row cohort";
    }
    return std::nullopt;
  }
  if (clause.is<Clause::Schema>()) return "schema DDL is a standalone statement";
  if (clause.is<Clause::CallSubquery>()) {
    return "a CALL { } subquery crosses the LOAD CSV batch boundary";
  }
  // A clause kind not named above counts as row by row. A new kind that looks across rows must be
  // added here, or it would act on each batch separately.
  return std::nullopt;
}

// The local path a source text names; web URLs, host-qualified file URLs and other URL schemes
// are refused.
Text source_path(const std::string& s) {
  if (strip_prefix_ignore_ascii_case(s, "http://") ||
      strip_prefix_ignore_ascii_case(s, "https://")) {
    return std::unexpected(fmt::format(
        "LOAD CSV cannot read over HTTP(S): {}. The tarnel engine is deliberately network-free "
        "\u2014 it carries no HTTP client, so there is nothing to fetch with. Download the file "
        "first and load it with `LOAD CSV FROM 'file:///path/to/file.csv'`, or fetch and parse it "
        "in your own code (for example pandas `read_csv(url)`) and pass the rows in as a "
        "parameter.",
        s));
  }
  std::string path;
  if (auto rest = strip_prefix_ignore_ascii_case(s, "file://")) {
    if (rest->empty() || rest->front() != '/') {
      return std::unexpected(fmt::format(
          "LOAD CSV does not support host-qualified file URLs: {}. Use a local path \u2014 "
          "`file:///absolute/path.csv` (three slashes) or a plain relative path.",
          s));
    }
    path = std::move(*rest);
  } else {
    const std::size_t colon = s.find(':');
    const auto scheme_char = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '+' || c == '-' || c == '.';
    };
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool scheme = colon != std::string::npos && colon >= 2 && letter(s.front());
    for (std::size_t i = 0; scheme && i < colon; ++i) scheme = scheme_char(s[i]);
    if (scheme) {
      return std::unexpected(
          fmt::format("LOAD CSV does not support the `{}:` URL scheme: {}. Supported sources are "
                      "`file://` URLs and plain local filesystem paths.",
                      std::string_view(s).substr(0, colon), s));
    }
    path = s;
  }
  // Only an empty source text gets here with an empty path, as a file URL was required to keep its
  // leading slash.
  if (path.empty()) return std::unexpected(std::string("LOAD CSV FROM was given an empty path"));
  return path;
}

// Whether `path` is `dir` or lies below it, compared by whole path components.
bool inside_directory(std::string_view path, std::string_view dir) {
  if (!path.starts_with(dir)) return false;
  // The prefix alone is not enough: "/data/in2/a.csv" starts with "/data/in", but the next byte is
  // "2" and not a slash. A directory that itself ends in a slash, such as the root, needs no
  // further byte.
  if (path.size() == dir.size() || dir.ends_with('/')) return true;
  return path[dir.size()] == '/';
}

// The canonical path the policy lets the run open.
Text authorise(const CsvImportPolicy& policy, const std::string& path) {
  switch (policy.kind) {
    case CsvImportPolicy::Kind::Disabled:
      return std::unexpected(std::string(kDisabledPolicy));
    case CsvImportPolicy::Kind::Unrestricted:
      return canonicalize_load_csv_path(path);
    case CsvImportPolicy::Kind::Directory:
      break;
  }
  std::error_code ec;
  // The directory is resolved in the same way as the file, since the two are compared as text and
  // a symbolic link left in one of them would spoil the comparison.
  const std::filesystem::path dir = std::filesystem::canonical(policy.directory, ec);
  if (ec) {
    return std::unexpected(fmt::format(
        "the configured LOAD CSV import directory {} is not readable: {}",
        lossy_utf8(policy.directory.native()), IoError::from_errno(ec.value()).message));
  }
  // A relative path starts from the import directory, not from the process's working directory.
  // Links and ".." are resolved before the comparison: under "/data/in", "../x.csv" becomes
  // "/data/x.csv" and is refused, as is a link inside the directory that leads out of it.
  const std::string joined = !path.empty() && path.front() == '/' ? path : (dir / path).native();
  TARNEL_TRY(std::string canonical, canonicalize_load_csv_path(joined));
  if (!inside_directory(canonical, dir.native())) {
    return std::unexpected(fmt::format(
        "LOAD CSV is restricted to {} on this server, and {} resolves outside it. Move the file "
        "into the import directory.",
        lossy_utf8(dir.native()), lossy_utf8(canonical)));
  }
  return canonical;
}

Value field_value(std::string& field) {
  // An empty field becomes null whether it was written as nothing or as a pair of quotes, since
  // the record holds an empty string for both.
  return field.empty() ? Value::null() : Value::string(field);
}

ResultRow record_row(const LoadCsvReader& reader, std::vector<std::string> fields) {
  Value value;
  if (const auto& headers = reader.headers()) {
    std::vector<PropEntry> entries;
    entries.reserve(headers->size());
    // The headers decide the entries: with headers a, b, c, the record 1,2 gives c a null, and the
    // record 1,2,3,4 loses its 4.
    for (std::size_t i = 0; i < headers->size(); ++i) {
      entries.push_back(
          PropEntry{(*headers)[i], i < fields.size() ? field_value(fields[i]) : Value::null()});
    }
    value = Value::map(prop_map_from_pairs(std::move(entries)));
  } else {
    std::vector<Value> items;
    items.reserve(fields.size());
    for (std::string& field : fields) items.push_back(field_value(field));
    value = Value::list(std::move(items));
  }
  ResultRow row;
  bindings_insert_value(row.projected, reader.variable(), std::move(value));
  return row;
}

// Adds a batch's entries to the accumulated ones position by position.
void merge_profile(std::vector<ProfileEntry>& total, std::vector<ProfileEntry>& batch) {
  // Every batch runs the same clauses, so position i stands for the same step in both lists. The
  // first batch meets an empty total and fills it.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i < total.size()) {
      total[i].rows_in += batch[i].rows_in;
      total[i].rows_out += batch[i].rows_out;
      total[i].elapsed_us += batch[i].elapsed_us;
    } else {
      total.push_back(std::move(batch[i]));
    }
  }
}

}  // namespace

std::optional<std::string> load_csv_whole_input_reason(std::span<const Clause> clauses) {
  // Starts at 1 because clause 0 is the LOAD CSV being run, which whole_input_reason would
  // otherwise report as a second one.
  for (std::size_t i = 1; i < clauses.size(); ++i) {
    if (auto reason = whole_input_reason(clauses[i])) return reason;
  }
  return std::nullopt;
}

RowSetResult run_load_csv(CypherExecutor& executor, const CypherQuery& query,
                          const PipelineOptions& options) {
  // Precondition: the query has a first clause and it is a LOAD CSV, since front() and the pointer
  // from as() are used directly.
  const Clause& first = query.clauses.front();
  const LoadCsvClause& load = first.as<Clause::LoadCsv>()->clause;
  const ResultRow* outer = options.imported != nullptr ? options.imported->outer_row : nullptr;

  const ResultRow empty_row;
  // No row exists before the file is read, so the source sees the outer row if there is one and an
  // empty row otherwise.
  TARNEL_TRY(Value source,
             evaluate_expression(executor, load.source, outer != nullptr ? *outer : empty_row));
  if (source.is_null()) {
    return std::unexpected(EngineError::execution(
        "LOAD CSV FROM evaluated to null \u2014 check the parameter you passed"));
  }
  if (source.kind() != ValueKind::String) {
    return std::unexpected(EngineError::execution(
        fmt::format("LOAD CSV FROM expects a string path or file:// URL, got {}",
                    value_type_name(source.kind()))));
  }

  const std::optional<std::string> reason = load_csv_whole_input_reason(query.clauses);
  // The clauses after LOAD CSV are copied once into a query of their own, which each batch then
  // runs.
  CypherQuery rest;
  rest.clauses.assign(query.clauses.begin() + 1, query.clauses.end());
  rest.profile = query.profile;
  rest.output_format = query.output_format;
  // A copy, so that adding the record variable leaves the caller's set of names unchanged.
  NameSet scope = options.scope_names != nullptr ? *options.scope_names : NameSet{};
  scope.insert(load.variable);

  auto path = source_path(std::string(source.as_string()));
  if (!path) return std::unexpected(EngineError::execution(std::move(path).error()));
  auto canonical = authorise(executor.csv_import, *path);
  if (!canonical) return std::unexpected(EngineError::execution(std::move(canonical).error()));
  // The reader owns the open file: it is closed when the reader goes out of scope, on every path.
  auto reader = open_load_csv_reader(load, *canonical);
  if (!reader) return std::unexpected(EngineError::execution(std::move(reader).error()));

  // When all rows are needed, one more than the cap is asked for: getting it proves the file too
  // long without reading the rest.
  const std::size_t limit = reason ? kLoadCsvMaxHeldRows + 1 : kLoadCsvBatchRows;
  std::optional<RowSet> accumulated;
  std::vector<ProfileEntry> profile;
  for (;;) {
    RowSet batch;
    // The held-rows limit is a cap and not an expected size, so no more than one ordinary batch is
    // reserved up front.
    batch.rows.reserve(std::min(limit, kLoadCsvBatchRows));
    while (batch.rows.size() < limit) {
      auto record = reader->next_record();
      if (!record) return std::unexpected(EngineError::execution(std::move(record).error()));
      if (!*record) break;
      batch.rows.push_back(record_row(*reader, std::move(**record)));
    }
    const std::size_t read = batch.rows.size();
    if (read == 0) break;
    if (reason && read > kLoadCsvMaxHeldRows) {
      return std::unexpected(EngineError::execution(fmt::format(
          "LOAD CSV cannot stream this query because {}, so every row must be held in memory at "
          "once \u2014 and {} has more than {} rows. Restructure the query so the clauses after "
          "LOAD CSV act on one row at a time (CREATE / MERGE / SET / DELETE ingest streams at any "
          "file size), or aggregate the file outside the query.",
          *reason, reader->path_text(), kLoadCsvMaxHeldRows)));
    }
    // Rows made from records bind the record variable alone; the names imported from the outer row
    // must be added before the clauses run.
    if (outer != nullptr) {
      reattach_imported_bindings(batch.rows, *outer, options.imported->names);
    }
    std::vector<ProfileEntry> batch_profile;
    // Only the options set here reach the batch; the caller's other ones, kept_rows among them,
    // are not handed on.
    PipelineOptions batch_options;
    batch_options.profile = query.profile ? &batch_profile : nullptr;
    batch_options.imported = options.imported;
    batch_options.scope_names = &scope;
    TARNEL_TRY(RowSet output, run_clause_pipeline(executor, rest, std::move(batch), batch_options));
    merge_profile(profile, batch_profile);

    // The rows already held are passed along with the new ones because the result grows across
    // batches, while each pipeline run sees its own batch only.
    const std::size_t held = accumulated ? accumulated->rows.size() : 0;
    if (auto e = budget_check_rows(*executor.work_budget, held, output.rows.size(),
                                   "LOAD CSV accumulated result")) {
      return std::unexpected(EngineError::execution(std::move(*e)));
    }
    // The first output is taken whole, so whatever a RowSet carries besides its rows comes from
    // the first batch; later batches add rows alone.
    if (!accumulated) {
      accumulated = std::move(output);
    } else {
      accumulated->rows.insert(accumulated->rows.end(),
                               std::make_move_iterator(output.rows.begin()),
                               std::make_move_iterator(output.rows.end()));
    }
    // A short batch means the end of the file. With a reason set the loop ends here after one
    // pass, as a full batch was refused above. Without one, a file of exactly two batches ends on
    // a third pass that reads nothing.
    if (read < limit) break;
  }

  if (options.profile != nullptr) {
    // LOAD CSV runs outside the pipeline, so its entry is made here and placed first; its one
    // count is the rows_in of the first remaining clause, summed over the batches.
    const std::uint64_t first_rows_in = profile.empty() ? 0 : profile.front().rows_in;
    options.profile->push_back(ProfileEntry{clause_plan_label(first), 0, first_rows_in, 0});
    for (ProfileEntry& entry : profile) options.profile->push_back(std::move(entry));
  }
  return accumulated ? std::move(*accumulated) : RowSet{};
}

}  // namespace tarnel::engine::cypher
