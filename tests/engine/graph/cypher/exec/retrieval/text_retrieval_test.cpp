/*
 * Exercises text retrieval at three depths: the padding of a hit list, the retrieval over rows or
 * a whole population, and the planned clause above them. A corpus of a hundred docs gets a text
 * index, a parsed RETURN list supplies the score call, and the outcome is flattened to a text that
 * keeps errors, refusals and served rows apart. Doc ordinals travel through n.age, so a served row
 * can be traced to its node. Changes to an index or executor last as long as their corpus, so the
 * order of steps within a test matters.
 */
#include "engine/graph/cypher/exec/retrieval/text_retrieval.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/match/match_execution.h"
#include "engine/graph/cypher/exec/retrieval/text_retrieval_clause.h"
#include "engine/graph/cypher/optimizer/optimizer.h"
#include "engine/graph/indexes/population_memo.h"
#include "engine/graph/indexes/text_index.h"
#include "tests/engine/graph/cypher/exec/match/match_test_support.h"
#include "tests/engine/graph/cypher/exec/retrieval/text_retrieval_graph.h"

namespace tarnel::engine::cypher {
namespace text_retrieval_tests {
namespace {

using match_clause_test::error_text;
using match_clause_test::match_clause;
using match_clause_test::MatchFixture;
using text_retrieval_test::corpus_graph;
using text_retrieval_test::CorpusGraph;
using text_retrieval_test::doc_index_payload;
using text_retrieval_test::hundred_docs;
using text_retrieval_test::install_text_index;

// The RETURN items of "MATCH (n:Doc) RETURN <items>" and the index of the text_bm25() item.
struct Projection {
  std::vector<ReturnItem> items;
  // Keeps this value when no item is a text_bm25() call, as with toUpper('graph') AS s; call then
  // stays a default Expression.
  std::uint64_t score_item = kScoreIsOrderExpression;
  Expression call;
};

// Takes the RETURN items from the second clause of a whole parsed query, so the expressions are
// the parser's own. A parse failure is recorded with EXPECT and yields an empty Projection,
// because ASSERT cannot be used in a function that returns a value.
Projection projection(const std::string& items) {
  Projection out;
  auto parsed = tokenize_and_parse("MATCH (n:Doc) RETURN " + items);
  EXPECT_TRUE(parsed.has_value()) << items;
  if (!parsed) return out;
  out.items = parsed->clauses.at(1).as<Clause::Return>()->clause.items;
  for (std::size_t i = 0; i < out.items.size(); ++i) {
    // Looks at the item's outermost expression alone, so a call nested inside arithmetic is not
    // found. With two calls the later one wins.
    const auto* call = out.items[i].expression.as<Expression::FunctionCall>();
    if (call != nullptr && call->name == "text_bm25") {
      out.score_item = i;
      out.call = out.items[i].expression;
    }
  }
  return out;
}

// The hundred docs on one backend, with the index on Doc.code over every Doc.
class Corpus {
 public:
  // fixture_ is built from corpus_.graph, so corpus_ has to be declared before it; the order of
  // the members decides this, not the order written here.
  explicit Corpus(match_test::Backend backend, const std::set<std::uint32_t>& left_out = {})
      : corpus_(corpus_graph(hundred_docs())), fixture_(corpus_.graph, backend) {
    install_text_index(fixture_.mutable_graph(), doc_index_payload(corpus_, left_out));
  }

  CypherExecutor& executor() { return fixture_.executor(); }
  DirGraph& graph() { return fixture_.mutable_graph(); }
  const CorpusGraph& corpus() const { return corpus_; }

  // The rows of MATCH (n:Doc), in match order.
  std::vector<ResultRow> doc_rows() {
    auto rows =
        execute_match(executor(), match_clause("MATCH (n:Doc) RETURN n"), RowSet{}, nullptr);
    EXPECT_TRUE(rows.has_value()) << error_text(rows.error());
    return rows ? std::move(rows->rows) : std::vector<ResultRow>{};
  }

  // The source's variable "n" has to agree with the n in the calls that projection() parses.
  RetrievalSource population() {
    auto nodes = population_nodes_of_type(graph().type_index, "Doc");
    EXPECT_TRUE(nodes.has_value());
    return RetrievalSource::population("n", nodes.value_or(PopulationNodes::flat({})));
  }

 private:
  CorpusGraph corpus_;
  MatchFixture fixture_;
};

// "doc:score" per row (the doc's ordinal, the score to four places), or "not served", or the
// error.
std::string outcome_text(const TextRetrievalOutcome& outcome) {
  // The outcome has two layers: the outer one may hold an error, and the inner one is empty when
  // the retrieval declines. The inner layer can be read only once the outer one is known to hold a
  // value.
  if (!outcome) return "error: " + error_text(outcome.error());
  if (!*outcome) return "not served";
  std::string out;
  for (const ResultRow& row : (*outcome)->rows) {
    // Doc 7 with score 1.5 reads "7:1.5000". A missing or wrongly typed column becomes "?", so a
    // bad row shows as a text mismatch and not as a null dereference.
    const Value* doc = row.projected_value("doc");
    const Value* score = row.projected_value("s");
    out += (out.empty() ? "" : " ");
    out +=
        doc != nullptr && doc->kind() == ValueKind::Int64 ? std::to_string(doc->as_int64()) : "?";
    out += score != nullptr && score->kind() == ValueKind::Float64
               ? fmt::format(":{:.4f}", score->as_float64())
               : ":?";
  }
  return out;
}

// The doc ordinals of a served outcome.
std::vector<std::int64_t> served_docs(const TextRetrievalOutcome& outcome) {
  std::vector<std::int64_t> docs;
  // An error and a refusal both give an empty list, so a test that expects docs fails on the
  // comparison without touching absent rows.
  if (!outcome || !*outcome) return docs;
  for (const ResultRow& row : (*outcome)->rows)
    docs.push_back(row.projected_value("doc")->as_int64());
  return docs;
}

// Puts n.age first as "doc" and the call second as "s", so the score item is index 1 for a
// text_bm25() call. The defaults describe a request that is served: five docs match 'graph', so a
// limit of 8 also needs three zero-score rows.
TextRetrievalOutcome retrieve(Corpus& corpus, const RetrievalSource& source,
                              const std::string& call = "text_bm25(n, 'code', 'graph')",
                              bool descending = true, std::uint64_t limit = 8) {
  const Projection p = projection("n.age AS doc, " + call + " AS s");
  return execute_text_retrieval(corpus.executor(), p.call, descending, limit, source, p.items,
                                p.score_item);
}

TEST(TextRetrieval, ServesTheHitsByScoreThenZeroScoresByPosition) {
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Corpus corpus(backend);
    const std::vector<ResultRow> rows = corpus.doc_rows();
    ASSERT_EQ(rows.size(), 100u);
    const std::vector<std::pair<std::string, RetrievalSource>> sources = {
        {"population", corpus.population()}, {"rows", RetrievalSource::rows(rows)}};
    for (const auto& [name, source] : sources) {
      SCOPED_TRACE(name);
      const TextRetrievalOutcome outcome = retrieve(corpus, source);
      ASSERT_TRUE(outcome.has_value()) << error_text(outcome.error());
      ASSERT_TRUE(outcome->has_value()) << "not served";
      // The five documents holding "graph" by score, then the first three positions.
      EXPECT_EQ(served_docs(outcome), (std::vector<std::int64_t>{7, 23, 41, 66, 90, 0, 1, 2}));
      const std::vector<ResultRow>& served = (*outcome)->rows;
      for (std::size_t i = 0; i < served.size(); ++i) {
        const double score = served[i].projected_value("s")->as_float64();
        if (i < 5) {
          EXPECT_GT(score, 0.0) << i;
        }
        // Strictly falling scores show that the order of the hits comes from the score and not
        // from a tie settled by position.
        if (i > 0 && i < 5) {
          EXPECT_LT(score, served[i - 1].projected_value("s")->as_float64()) << i;
        }
        if (i >= 5) {
          EXPECT_EQ(score, 0.0) << i;
        }
      }
      // Each row binds the Doc it stands for.
      for (std::size_t i = 0; i < served.size(); ++i) {
        // The ordinal comes from the projected n.age, and docs[] turns it into a node to compare
        // with the row's binding. This catches a row whose projection and binding belong to
        // different nodes.
        const std::int64_t doc = served[i].projected_value("doc")->as_int64();
        ASSERT_NE(served[i].node_binding("n"), nullptr);
        EXPECT_EQ(*served[i].node_binding("n"), corpus.corpus().docs[doc]);
      }
      EXPECT_EQ((*outcome)->columns, (std::vector<std::string>{"doc", "s"}));
    }
  }
}

// The score of every served row is the one text_bm25() gives that row.
TEST(TextRetrieval, ServedScoresAreThePerRowScores) {
  Corpus corpus(match_test::Backend::Memory);
  const TextRetrievalOutcome outcome =
      retrieve(corpus, corpus.population(), "text_bm25(n, 'code', 'graph filler')", true, 12);
  ASSERT_TRUE(outcome.has_value() && outcome->has_value());
  // The same call is parsed again and evaluated against the served row, whose n binding supplies
  // the node, so the expected score takes the ordinary expression path.
  const Expression call = projection("text_bm25(n, 'code', 'graph filler')").call;
  for (const ResultRow& row : (*outcome)->rows) {
    const EvalResult expected = evaluate_expression(corpus.executor(), call, row);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(debug_string(*row.projected_value("s")), debug_string(*expected));
  }
}

TEST(TextRetrieval, DeclinesWhatItCannotServeExactly) {
  using EditRows = std::function<void(std::vector<ResultRow>&)>;
  // The defaults form a request that is served, as the first test shows, so a case that changes
  // one field is declined for that change. An edit acts on the rows and has no effect on a
  // population source.
  struct Case {
    std::string name;
    bool population = false;
    EditRows edit = nullptr;
    std::string call = "text_bm25(n, 'code', 'graph')";
    bool descending = true;
    std::uint64_t limit = 8;
  };
  // The explicit reference return lets the edits assign a new node; plain auto would return a
  // copy.
  const auto node_of = [](ResultRow& row) -> std::uint32_t& { return row.node_bindings[0].second; };
  // A row count cannot catch all of these: repeating row 39's node in row 40, or writing node 9
  // into row 9, still leaves 100 rows, so the nodes themselves have to be checked. Appending or
  // dropping a row gives 101 or 99. A limit of 101 is one more than the docs can fill. Null
  // queries and arguments that depend on the row are refusals here, not errors.
  const std::vector<Case> cases = {
      {.name = "ascending", .descending = false},
      {.name = "ascending population", .population = true, .descending = false},
      {.name = "limit 0", .limit = 0},
      {.name = "limit 0 population", .population = true, .limit = 0},
      {.name = "an empty source", .edit = [](auto& rows) { rows.clear(); }},
      {.name = "a null query", .call = "text_bm25(n, 'code', null)"},
      {.name = "a null query over the population",
       .population = true,
       .call = "text_bm25(n, 'code', null)"},
      {.name = "a query that depends on the row", .call = "text_bm25(n, 'code', n.name)"},
      {.name = "a property that depends on the row", .call = "text_bm25(n, n.name, 'graph')"},
      {.name = "a property without an index over the population",
       .population = true,
       .call = "text_bm25(n, 'name', 'graph')"},
      {.name = "another function", .call = "toUpper('graph')"},
      {.name = "limit above the document count", .limit = 101},
      {.name = "limit above the document count over the population",
       .population = true,
       .limit = 101},
      {.name = "a row repeating a node",
       .edit = [&](auto& rows) { node_of(rows[40]) = node_of(rows[39]); }},
      {.name = "rows in descending node order",
       .edit = [](auto& rows) { std::reverse(rows.begin(), rows.end()); }},
      {.name = "two rows swapped", .edit = [](auto& rows) { std::swap(rows[10], rows[11]); }},
      {.name = "a row of another type, in node order",
       .edit = [&](auto& rows) { node_of(rows[9]) = 9; }},
      {.name = "a row missing the variable",
       .edit = [](auto& rows) { rows[5].node_bindings[0].first = "m"; }},
      {.name = "a row missing the first variable",
       .edit = [](auto& rows) { rows[0].node_bindings[0].first = "m"; }},
      {.name = "a row more than the documents",
       .edit = [&](auto& rows) { rows.push_back(rows.back()); }},
      {.name = "a row fewer than the documents", .edit = [](auto& rows) { rows.pop_back(); }},
  };
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Corpus corpus(backend);
    // The case that writes node 9 into a row needs that node to be a Note. With another corpus
    // layout it would test something else, so the test stops here first.
    ASSERT_EQ(corpus.corpus().graph.nodes[9].type, "Note");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Matched afresh for each case, since an edit changes the vector in place and would leak
      // into the next case.
      std::vector<ResultRow> rows = corpus.doc_rows();
      if (c.edit) c.edit(rows);
      const RetrievalSource source =
          c.population ? corpus.population() : RetrievalSource::rows(rows);
      EXPECT_EQ(outcome_text(retrieve(corpus, source, c.call, c.descending, c.limit)),
                "not served");
    }
  }
}

// An index built over fewer nodes than MATCH returns: its document count differs.
TEST(TextRetrieval, DeclinesAnIndexMissingANode) {
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Corpus corpus(backend);
    // Installs a second payload over the complete one from the constructor. Without docs[50] the
    // index holds 99 documents against 100 matched rows and 100 population nodes, so both sources
    // are declined.
    install_text_index(corpus.graph(),
                       doc_index_payload(corpus.corpus(), {corpus.corpus().docs[50]}));
    const std::vector<ResultRow> rows = corpus.doc_rows();
    EXPECT_EQ(outcome_text(retrieve(corpus, RetrievalSource::rows(rows))), "not served");
    EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population())), "not served");
  }
}

// The first served query over a population walks it once and remembers, in the index, that it is
// the index's documents; later ones take the memo's answer, which a planted "no" shows. Rows are
// still checked one by one, and a refresh that did work leaves the memo without an answer.
TEST(TextRetrieval, RemembersWhetherThePopulationIsTheIndexsDocuments) {
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Corpus corpus(backend);
    TextIndex& index = *corpus.graph().text_indexes.at({"Doc", "code"});
    const std::optional<PopulationNodes> nodes =
        population_nodes_of_type(corpus.graph().type_index, "Doc");
    ASSERT_TRUE(nodes.has_value());
    const std::optional<PopulationMemoKey> key = text_population_key(corpus.graph(), *nodes, index);
    ASSERT_TRUE(key.has_value());
    // The memo has to start empty, or the true found below could not be credited to the first
    // retrieval.
    EXPECT_FALSE(index.population_memo.find(*key).has_value());

    const std::string served = outcome_text(retrieve(corpus, corpus.population()));
    EXPECT_NE(served, "not served");
    EXPECT_EQ(index.population_memo.find(*key), std::optional<bool>(true));
    EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population())), served);

    // Plants a wrong answer under the same key. Walking the population again would serve it, so
    // "not served" shows that the memo was read.
    index.population_memo.remember(*key, nodes->identity()->pins, false);
    EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population())), "not served");
    const std::vector<ResultRow> rows = corpus.doc_rows();
    EXPECT_EQ(outcome_text(retrieve(corpus, RetrievalSource::rows(rows))), served);

    // Raising the counter changes the key made from this index, so the planted false stays behind
    // under the old key. The next query finds no answer, walks the population and stores true
    // under the new key.
    index.refresh_counter.fetch_add(1);
    const std::optional<PopulationMemoKey> refreshed =
        text_population_key(corpus.graph(), *nodes, index);
    EXPECT_NE(refreshed, key);
    EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population())), served);
    EXPECT_EQ(index.population_memo.find(*refreshed), std::optional<bool>(true));
  }
}

// A read-only graph whose index lags: the population is turned away before the call is prepared;
// over rows the lagging nodes have no documents.
TEST(TextRetrieval, DeclinesALaggingIndex) {
  Corpus corpus(match_test::Backend::Memory);
  const std::uint32_t bound = static_cast<std::uint32_t>(corpus.corpus().graph.nodes.size());
  // The last three node slots (Doc 98, a Note, Doc 99) came after the index.
  install_text_index(
      corpus.graph(),
      doc_index_payload(corpus.corpus(), {bound - 3, bound - 2, bound - 1}, bound - 3));
  // A writable graph may have its index caught up while the call is prepared, as the next test
  // shows, so the flag is set before any retrieval. Left behind, the index lacks Docs 98 and 99
  // and holds 98 documents against 100 rows.
  corpus.graph().read_only = true;
  const std::vector<ResultRow> rows = corpus.doc_rows();
  EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population())), "not served");
  EXPECT_EQ(outcome_text(retrieve(corpus, RetrievalSource::rows(rows))), "not served");
}

// A writable graph whose index lags within its refresh limit: preparing the call catches the index
// up, and the rows are served.
TEST(TextRetrieval, ServesOnceALagWithinTheLimitIsCaughtUp) {
  Corpus corpus(match_test::Backend::Memory);
  const std::uint32_t bound = static_cast<std::uint32_t>(corpus.corpus().graph.nodes.size());
  // The index lacks the last slot, Doc 99, and starts with 99 documents for 100 rows. Such a
  // mismatch is declined, so a served result shows that the index was caught up before the two
  // were compared.
  install_text_index(corpus.graph(), doc_index_payload(corpus.corpus(), {bound - 1}, bound - 1, 5));
  const std::vector<ResultRow> rows = corpus.doc_rows();
  const TextRetrievalOutcome outcome = retrieve(corpus, RetrievalSource::rows(rows));
  EXPECT_EQ(served_docs(outcome), (std::vector<std::int64_t>{7, 23, 41, 66, 90, 0, 1, 2}))
      << outcome_text(outcome);
}

TEST(TextRetrieval, FailsWithThePreparationAndStopErrors) {
  Corpus corpus(match_test::Backend::Memory);
  const std::vector<ResultRow> rows = corpus.doc_rows();
  // Wrongly typed arguments are errors over rows, unlike a null query, which is declined.
  EXPECT_EQ(outcome_text(retrieve(corpus, RetrievalSource::rows(rows), "text_bm25(n, 1, 'graph')")),
            "error: text_bm25(): second argument must be a string property name");
  EXPECT_EQ(outcome_text(retrieve(corpus, RetrievalSource::rows(rows), "text_bm25(n, 'code', 3)")),
            "error: text_bm25(): third argument must be a query string");
  // Over rows the call is prepared, and a property without an index fails as it does per row.
  EXPECT_EQ(
      outcome_text(retrieve(corpus, RetrievalSource::rows(rows), "text_bm25(n, 'name', 'graph')"))
          .rfind("error: text_bm25(): no text index on 'Doc.name'.", 0),
      0u);
  // The population is turned away by the property check before the call is prepared.
  EXPECT_EQ(outcome_text(retrieve(corpus, corpus.population(), "text_bm25(n, 1, 'graph')")),
            "not served");

  // Cancellation comes last because the executor keeps the flag, so later calls on this corpus
  // would fail too. The rows are matched earlier for the same reason.
  CancelFlag cancel;
  cancel.cancel();
  corpus.executor().cancel = cancel;
  // Both sources have to report the cancellation as an error; a refusal would send the clause on
  // to the ordinary projection.
  for (const RetrievalSource& source : {corpus.population(), RetrievalSource::rows(rows)}) {
    EXPECT_EQ(outcome_text(retrieve(corpus, source)), "error: Query cancelled");
  }
}

// A RETURN item failing on one served row fails the retrieval.
TEST(TextRetrieval, FailsWhenAnItemFailsOnAServedRow) {
  Corpus corpus(match_test::Backend::Memory);
  // Doc 23 is the second hit, so a limit of 3 serves 7, 23 and 41 and computes 10 / (23 - 23). The
  // retrieval is called directly because retrieve() fixes its first item to n.age.
  const Projection p = projection("10 / (n.age - 23) AS q, text_bm25(n, 'code', 'graph') AS s");
  const TextRetrievalOutcome outcome = execute_text_retrieval(
      corpus.executor(), p.call, true, 3, corpus.population(), p.items, p.score_item);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(error_text(outcome.error()).find("zero"), std::string::npos)
      << error_text(outcome.error());
  // Without d23 among the served rows nothing is evaluated there.
  const TextRetrievalOutcome first = execute_text_retrieval(
      corpus.executor(), p.call, true, 1, corpus.population(), p.items, p.score_item);
  // A limit of 1 serves doc 7 alone, where the divisor is 7 - 23 = -16.
  EXPECT_TRUE(first.has_value() && first->has_value());
}

TEST(PadTextHits, FillsWithTheFreePositionsInOrder) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> hits;
    std::uint64_t population;
    std::uint64_t limit;
    std::vector<std::uint64_t> expected;
  };
  // Padding appends without reordering the hits. With hits 5 and 1, population 8 and limit 6, the
  // free positions 0, 2, 3 and 4 follow in ascending order. The limit stops the filling but does
  // not cut a longer list: three hits under a limit of 2 stay three. The population is a bound as
  // well, so a limit of 10 over 3 positions gives 3.
  const std::vector<Case> cases = {
      {"fills past the hit positions", {5, 1}, 8, 6, {5, 1, 0, 2, 3, 4}},
      {"a full list stays", {3, 1}, 8, 2, {3, 1}},
      {"a list beyond the limit stays", {3, 1, 2}, 8, 2, {3, 1, 2}},
      {"the positions run out", {1}, 3, 10, {1, 0, 2}},
      {"no hits", {}, 5, 3, {0, 1, 2}},
      {"every position hit", {2, 0, 1}, 3, 5, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RetrievalHit> hits;
    // The score 1.5 marks the original hits, so the loop below can tell them from padding at 0.0.
    for (const std::uint64_t p : c.hits) hits.push_back({p, Value::float64(1.5)});
    pad_text_hits(hits, c.population, c.limit);
    std::vector<std::uint64_t> positions;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      positions.push_back(hits[i].position);
      const double expected_score = i < c.hits.size() ? 1.5 : 0.0;
      EXPECT_EQ(debug_string(hits[i].score), debug_string(Value::float64(expected_score))) << i;
    }
    EXPECT_EQ(positions, c.expected);
  }
}

// The planned query's first MATCH and its fused text clause.
struct Planned {
  MatchClause match;
  std::optional<Clause::FusedTextBm25TopK> fused;
};

// Parses and optimizes the text, then copies out the first two clauses, since the query itself
// ends with this function. fused stays empty if the second clause was not fused; the tests assert
// it first, so a lost fusion is not mistaken for a declined retrieval.
Planned plan(const DirGraph& graph, const std::string& text) {
  Planned out;
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return out;
  optimize_query(*query, graph, QueryParams{}, empty_name_set());
  EXPECT_GE(query->clauses.size(), 2u);
  if (const auto* m = query->clauses.at(0).as<Clause::Match>()) out.match = m->clause;
  if (const auto* f = query->clauses.at(1).as<Clause::FusedTextBm25TopK>()) out.fused = *f;
  return out;
}

TEST(TextRetrievalClause, ServesABareMatchFromThePopulation) {
  struct Case {
    std::string query;
    std::string expected;  // the served docs, or "not served"
  };
  // The second query has its score in ORDER BY alone, not among the RETURN items. The third is
  // still fused, but its {age: 7} filter means the match is no longer the whole Doc population, so
  // the retrieval declines. The fourth asks for one row more than the 100 docs.
  const std::vector<Case> cases = {
      {"MATCH (n:Doc) RETURN n.age AS doc, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 6",
       "7 23 41 66 90 0"},
      {"MATCH (n:Doc) RETURN n.age AS doc ORDER BY text_bm25(n, 'code', 'graph') DESC LIMIT 2",
       "7 23"},
      {"MATCH (n:Doc {age: 7}) RETURN n.age AS doc, text_bm25(n, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 6",
       "not served"},
      {"MATCH (m:Doc) RETURN m.age AS doc, text_bm25(m, 'code', 'graph') AS s "
       "ORDER BY s DESC LIMIT 101",
       "not served"},
  };
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Corpus corpus(backend);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query);
      const Planned planned = plan(corpus.graph(), c.query);
      ASSERT_TRUE(planned.fused.has_value());
      auto served = try_text_retrieval(corpus.executor(), planned.match, *planned.fused);
      // The nesting is the reverse of TextRetrievalOutcome: an empty optional is a refusal, and
      // the value inside holds rows or an error. The text therefore starts as the refusal and is
      // cleared once rows are known to exist.
      std::string text = "not served";
      if (served) {
        ASSERT_TRUE(served->has_value()) << error_text(served->error());
        text.clear();
        for (const ResultRow& row : (*served)->rows) {
          text +=
              (text.empty() ? "" : " ") + std::to_string(row.projected_value("doc")->as_int64());
        }
      }
      EXPECT_EQ(text, c.expected);
    }
  }
}

// Over the rows that reach it, the clause serves what it can and projects the rest the ordinary
// way: the same rows either way.
TEST(TextRetrievalClause, FallsBackToTheOrdinaryProjection) {
  Corpus corpus(match_test::Backend::Memory);
  const std::string query =
      "MATCH (n:Doc) RETURN n.age AS doc, text_bm25(n, 'code', 'graph') AS s "
      "ORDER BY s DESC LIMIT 7";
  const Planned planned = plan(corpus.graph(), query);
  ASSERT_TRUE(planned.fused.has_value());
  std::vector<ResultRow> rows = corpus.doc_rows();
  RowSet in_order;
  in_order.rows = rows;
  // Unlike try_text_retrieval(), this call does not hand a refusal back: it projects the given
  // rows itself.
  auto served = execute_fused_text_bm25_top_k(corpus.executor(), *planned.fused, in_order);
  ASSERT_TRUE(served.has_value()) << error_text(served.error());
  // Two rows swapped: not served, so the ordinary projection orders them.
  std::swap(rows[0], rows[1]);
  RowSet swapped;
  swapped.rows = rows;
  auto projected = execute_fused_text_bm25_top_k(corpus.executor(), *planned.fused, swapped);
  ASSERT_TRUE(projected.has_value()) << error_text(projected.error());
  EXPECT_EQ(served->columns, projected->columns);
  // Docs 1 and 0 swapped places among the zero scores, as the ordinary order keeps arrival order.
  std::vector<std::int64_t> served_order, projected_order;
  for (const ResultRow& row : served->rows)
    served_order.push_back(row.projected_value("doc")->as_int64());
  for (const ResultRow& row : projected->rows) {
    projected_order.push_back(row.projected_value("doc")->as_int64());
  }
  // A limit of 7 leaves two places after the five hits, enough for the swapped pair to show. With
  // a limit of 5 both lists would be equal and could not tell which path ran.
  EXPECT_EQ(served_order, (std::vector<std::int64_t>{7, 23, 41, 66, 90, 0, 1}));
  EXPECT_EQ(projected_order, (std::vector<std::int64_t>{7, 23, 41, 66, 90, 1, 0}));
}

}  // namespace
}  // namespace text_retrieval_tests
}  // namespace tarnel::engine::cypher
