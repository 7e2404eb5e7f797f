/*
 * Tests how text_score() calls in parsed clauses are rewritten to vector_score() calls. The query
 * text gives way to a generated parameter such as `$__ts_0`, the column gains the suffix `_emb`,
 * and the (parameter, text) pairs are returned for the embedding step. The clauses are changed in
 * place, so the tests read the new expressions back as column names. The last test follows the
 * same path through `execute_read`, where a model is needed, the texts are embedded in one call
 * and the plan stays out of the cache.
 */
#include "engine/graph/cypher/binder/text_score_rewrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/binder/text_embedder.h"
#include "engine/graph/cypher/execute_read.h"
#include "engine/graph/cypher/optimizer/plan_cache.h"
#include "engine/graph/cypher/parser/column_name.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"
#include "tests/engine/graph/cypher/optimizer/people_graph.h"

namespace tarnel::engine::cypher {
namespace text_score_rewrite_tests {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The column names of the last RETURN's items after the rewrite.
std::vector<std::string> returned(const CypherQuery& query) {
  // The last clause must be a RETURN, because `as` gives null for any other kind; a query ending
  // in ORDER BY is therefore read separately by its test.
  std::vector<std::string> out;
  for (const ReturnItem& item : query.clauses.back().as<Clause::Return>()->clause.items) {
    out.push_back(expression_column_name(item.expression));
  }
  return out;
}

TEST(TextScoreRewrite, MovesEachQueryTextIntoOneGeneratedParameter) {
  // The two kinds of value a query argument may refer to: a string still has to be embedded, while
  // a list is already a vector and stays as `$v`.
  QueryParams params;
  params.emplace("q", Value::string("graph"));
  params.emplace("v", Value::list({Value::float64(0.5)}));
  struct Case {
    std::string name;
    std::string query;
    Pairs texts;
    std::vector<std::string> columns;
  };
  // Numbers are given per distinct text: 'graph' written twice shares `$__ts_0`, while 'x' and 'y'
  // get 0 and 1. In the last case the WHERE comes first, so 'w' is 0, 'c' in the CASE is 1, and
  // the ORDER BY finds 'w' again and reuses 0. A call nested in another call's options is left
  // alone and its text 'b' is not collected; its expected name is made by parsing the finished
  // form. Column names print string arguments without quotes.
  const std::vector<Case> cases = {
      {"one text twice",
       "MATCH (n) RETURN text_score(n, 'bio', 'graph') AS a, text_score(n, 'bio', 'graph') AS b",
       {{"__ts_0", "graph"}},
       {"vector_score(n, bio_emb, $__ts_0)", "vector_score(n, bio_emb, $__ts_0)"}},
      {"two texts in order",
       "MATCH (n) RETURN text_score(n, 'bio', 'x') AS a, text_score(n, 'name', 'y', 'cosine') AS b",
       {{"__ts_0", "x"}, {"__ts_1", "y"}},
       {"vector_score(n, bio_emb, $__ts_0)", "vector_score(n, name_emb, $__ts_1, cosine)"}},
      {"string parameter",
       "MATCH (n) RETURN text_score(n, 'bio', $q) AS a",
       {{"__ts_0", "graph"}},
       {"vector_score(n, bio_emb, $__ts_0)"}},
      {"list parameter",
       "MATCH (n) RETURN text_score(n, 'bio', $v) AS a",
       {},
       {"vector_score(n, bio_emb, $v)"}},
      {"list literal",
       "MATCH (n) RETURN text_score(n, 'bio', [0.5, 1.5]) AS a",
       {},
       {"vector_score(n, bio_emb, [0.5, 1.5])"}},
      {"upper case name",
       "MATCH (n) RETURN TEXT_SCORE(n, 'bio', 'g') AS a",
       {{"__ts_0", "g"}},
       {"vector_score(n, bio_emb, $__ts_0)"}},
      {"nested call stays",
       "MATCH (n) RETURN text_score(n, 'bio', 'g', 'cosine', {k: text_score(n, 'a', 'b')}) AS a",
       {{"__ts_0", "g"}},
       {expression_column_name(
           tokenize_and_parse("RETURN vector_score(n, 'bio_emb', $__ts_0, 'cosine', "
                              "{k: text_score(n, 'a', 'b')}) AS a")
               ->clauses.back()
               .as<Clause::Return>()
               ->clause.items[0]
               .expression)}},
      {"inside CASE, WHERE and ORDER BY",
       "MATCH (n) WHERE text_score(n, 'bio', 'w') > 0.5 RETURN CASE WHEN n.age > 1 THEN "
       "text_score(n, 'bio', 'c') END AS a ORDER BY text_score(n, 'bio', 'w')",
       {{"__ts_0", "w"}, {"__ts_1", "c"}},
       {"CASE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed anew for each case, since the rewrite below changes the clauses it is given.
    auto query = tokenize_and_parse(c.query);
    ASSERT_TRUE(query.has_value()) << fmt_engine_error(query.error());
    auto texts = prepare_text_score_parameters(query->clauses, params);
    ASSERT_TRUE(texts.has_value()) << texts.error();
    EXPECT_EQ(*texts, c.texts);
    // Non-null only for the query that ends in ORDER BY; there the sort key is compared in place
    // of the returned columns.
    const auto* order = query->clauses.back().as<Clause::OrderBy>();
    if (order == nullptr) {
      EXPECT_EQ(returned(*query), c.columns);
    } else {
      EXPECT_EQ(expression_column_name(order->clause.items[0].expression),
                "vector_score(n, bio_emb, $__ts_0)");
    }
  }
}

TEST(TextScoreRewrite, RefusesMalformedCalls) {
  QueryParams params;
  // Holds a valid column name, yet `$c` must still be refused as the second argument, because only
  // a literal is accepted there.
  params.emplace("c", Value::string("bio"));
  params.emplace("one", Value::int64(1));
  const std::string arguments =
      "text_score() requires 3 arguments: (node, text_column, query_text) with optional metric "
      "and final options map";
  const std::string column = "text_score(): second argument must be a string literal column name";
  // Three to five arguments are accepted, so the cases with two and six fall just outside. `$q` is
  // absent from these parameters, and `$one` is present but is neither text nor a list. The final
  // case shows that a call in ORDER BY is held to the same count.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"RETURN text_score(1, 'bio') AS s", arguments},
      {"RETURN text_score(1, 'bio', 'q', 'cosine', {}, 6) AS s", arguments},
      {"RETURN text_score(1, $c, 'q') AS s", column},
      {"MATCH (n) RETURN text_score(n, n.col, 'q') AS s", column},
      {"RETURN text_score(1, 'bio', $q) AS s", "text_score(): parameter $q not found"},
      {"RETURN text_score(1, 'bio', $one) AS s",
       "text_score(): parameter $one must be a string or a list of numbers"},
      {"MATCH (n) RETURN text_score(n, 'bio', n.x) AS s",
       "text_score(): third argument must be a string literal, a list of numbers, or a "
       "$parameter"},
      {"RETURN 1 AS x ORDER BY text_score(1, 'bio', 'a', 'b', 'c', 'd')", arguments},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto query = tokenize_and_parse(text);
    ASSERT_TRUE(query.has_value()) << fmt_engine_error(query.error());
    auto texts = prepare_text_score_parameters(query->clauses, params);
    ASSERT_FALSE(texts.has_value());
    // The rewrite reports a bare string, without the error kind that the read entry adds.
    EXPECT_EQ(texts.error(), message);
  }
}

// A model that records its calls and embeds each text as one number per character.
class CountingEmbedder : public TextEmbedder {
 public:
  // `drop` is how many leading texts get no vector: 1 turns two texts into one vector, which gives
  // a wrong count on purpose.
  explicit CountingEmbedder(std::size_t drop = 0) : drop_(drop) {}

  Result<void, std::string> ready() override {
    calls.push_back("ready");
    return {};
  }
  Result<std::vector<std::vector<float>>, std::string> embed(
      const std::vector<std::string>& texts) override {
    calls.push_back("embed");
    // Overwritten by each call, so it holds the last batch only; the log in `calls` shows whether
    // there was more than one.
    seen = texts;
    std::vector<std::vector<float>> out;
    for (std::size_t i = drop_; i < texts.size(); ++i) {
      // Builds a vector of ones as long as the text has bytes: "graph" gives five and "db" two.
      out.emplace_back(texts[i].size(), 1.0f);
    }
    return out;
  }
  void close() override { calls.push_back("close"); }

  std::vector<std::string> calls;
  std::vector<std::string> seen;

 private:
  std::size_t drop_;
};

bool cached(const DirGraph& graph, std::string_view text) {
  // The graph's number, generation and lock state are part of the key, so the lookup says
  // something only while these match what the read entry would store the plan under.
  const PlanCacheKey key{graph.graph_number, graph.generation, graph.schema_locked, false,
                         hash_query_text(text)};
  return process_plan_cache().lookup(key, text).has_value();
}

TEST(TextScoreRewrite, ReadEntryEmbedsTheTextsOnceAndNeverCachesSuchAPlan) {
  const DirGraph& graph = testing::unlocked_people();
  const std::string text =
      "MATCH (n:Person) RETURN n.name AS name, text_score(n, 'bio', 'graph') AS a, "
      "text_score(n, 'bio', 'db') AS b";

  auto refused = execute_read(graph, text, {});
  ASSERT_FALSE(refused.has_value());
  const auto* execution = refused.error().as<EngineError::CypherExecution>();
  ASSERT_NE(execution, nullptr) << fmt_engine_error(refused.error());
  // Compared with the shared constant, so the wording is kept in one place.
  EXPECT_EQ(execution->message, kNoEmbedderMessage);

  // EXPLAIN embeds nothing, so it needs no model.
  auto explained = execute_read(graph, "EXPLAIN " + text, {});
  ASSERT_TRUE(explained.has_value()) << fmt_engine_error(explained.error());
  EXPECT_TRUE(explained->is_explain);

  auto model = std::make_shared<CountingEmbedder>();
  ExecuteOptions options;
  options.embedder = model;
  auto ran = execute_read(graph, text, options);
  EXPECT_EQ(model->calls, (std::vector<std::string>{"ready", "embed", "close"}));
  // Two different texts travel in a single call, in the order they are written in the RETURN.
  EXPECT_EQ(model->seen, (std::vector<std::string>{"graph", "db"}));
  // Checked before looking at the outcome, so it holds whether the run succeeded or failed.
  EXPECT_FALSE(cached(graph, text));
  // The run is allowed to fail here; only the reason is restricted.
  if (!ran) {
    // Whatever the run says of the missing stored vectors, it is not the model's refusal.
    EXPECT_EQ(fmt_engine_error(ran.error()).find("embedding model"), std::string::npos);
  }

  // Leaves out the vector for "graph", so two texts come back with one vector and the query is
  // refused on the count.
  auto short_model = std::make_shared<CountingEmbedder>(1);
  options.embedder = short_model;
  auto miscounted = execute_read(graph, text, options);
  ASSERT_FALSE(miscounted.has_value());
  // Comparing formatted errors covers the kind and the message together.
  EXPECT_EQ(fmt_engine_error(miscounted.error()),
            fmt_engine_error(EngineError::CypherExecution{
                "text_score: model.embed() returned 1 vectors for 2 texts", std::nullopt}));

  // A missing parameter is named by the entry's own check before the rewrite sees it.
  auto missing = execute_read(graph, "MATCH (n) RETURN text_score(n, 'bio', $q) AS s", options);
  ASSERT_FALSE(missing.has_value());
  const auto* absent = missing.error().as<EngineError::CypherExecution>();
  ASSERT_NE(absent, nullptr);
  // The rewrite's own wording is "text_score(): parameter $q not found", so this text shows which
  // of the two checks answered.
  EXPECT_EQ(absent->message, "Missing parameter: $q");
}

}  // namespace
}  // namespace text_score_rewrite_tests
}  // namespace tarnel::engine::cypher
