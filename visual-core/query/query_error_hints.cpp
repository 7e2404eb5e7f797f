/*
 * Rewrites engine error texts by literal search and replace. `query_error_for_viewer` opens the
 * error's variant and passes its message to `query_hints_for_viewer`, which applies the table of
 * fixed clauses, then the text_score() refusal, then the one clause whose middle varies. Matching
 * is exact: a clause that differs from the engine's wording by a single character stays as it is,
 * without notice, so these constants have to follow the engine's texts.
 */
#include "visual-core/query/query_error_hints.h"

#include <array>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnel::visual {

namespace {

constexpr std::string_view kLongerRun =
    "start tarnel-visual with --query-timeout-secs N (query_timeout_secs=N in Python); 0 means no "
    "deadline.";

struct HintClause {
  std::string_view engine;
  std::string_view viewer;
};

// Clauses of fixed text, each replaced wherever it stands.
constexpr std::array<HintClause, 6> kFixedClauses = {{
    {"raise this call's deadline \u2014 timeout_ms=N in Python and in the MCP cypher_query tool, "
     "--timeout-ms N on the CLI, or tn.set_default_timeout(ms) for every later Python query on "
     "that graph; 0 means no deadline.",
     kLongerRun},
    {"pass timeout_ms=N in Python or in the MCP cypher_query tool, or --timeout-ms N on the CLI; 0 "
     "means no deadline.",
     kLongerRun},
    {"or raise timeout_ms.",
     "or start tarnel-visual with a longer --query-timeout-secs N (query_timeout_secs=N in "
     "Python)."},
    {"Start tarnel-bolt-server with `--allow-csv-import <DIR>` to allow imports from a specific "
     "directory, or load the file client-side and pass the rows in as a parameter.",
     "This viewer does not load CSV files."},
    {"Add a LIMIT clause or raise max_work_units.", "Add a LIMIT or narrow the pattern."},
    {"Call g.set_embedder(model) first (Python) or pass an embedder via ExecuteOptions::embedder "
     "(downstream Rust consumers).",
     "This graph has no embedder, so this viewer cannot embed the text."},
}};

// The refusal of text_score() that names the engine's embedding call twice.
constexpr HintClause kTextScoreRefusal = {
    "text_score() requires set_embedder(). Call g.set_embedder(model) first.",
    "text_score() requires a registered embedding model. This graph has no embedder, so this "
    "viewer cannot embed the text."};

// The text_bm25() refusal names the index builder with the type and property between the marks.
constexpr std::string_view kBuildIndexStart = "build one with build_text_index(";
constexpr std::string_view kBuildIndexEnd = "then open the graph again).";
constexpr std::string_view kNoTextIndex = "this graph has no text index on that property.";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches at every position and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string query_hints_for_viewer(std::string text) {
  for (const HintClause& clause : kFixedClauses) replace_all(text, clause.engine, clause.viewer);
  replace_all(text, kTextScoreRefusal.engine, kTextScoreRefusal.viewer);
  for (std::size_t at = text.find(kBuildIndexStart); at != std::string::npos;
       at = text.find(kBuildIndexStart, at + kNoTextIndex.size())) {
    const std::size_t end = text.find(kBuildIndexEnd, at);
    // Without the end mark the extent of the clause is unknown, so the text stays whole. Stopping
    // is enough, since a later start mark cannot have an end mark after it either.
    if (end == std::string::npos) break;
    // Both marks and all between them go, including the type and property names.
    text.replace(at, end + kBuildIndexEnd.size() - at, kNoTextIndex);
  }
  return text;
}

engine::EngineError query_error_for_viewer(engine::EngineError error) {
  std::visit(
      [](auto& variant) {
        // The test is made per alternative at compile time: one without an assignable `message`
        // compiles to nothing and keeps its content.
        if constexpr (requires { variant.message = std::string(); }) {
          variant.message = query_hints_for_viewer(std::move(variant.message));
        }
      },
      error.kind);
  return error;
}

}  // namespace tarnel::visual
