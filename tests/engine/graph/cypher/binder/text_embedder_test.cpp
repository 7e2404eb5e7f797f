/*
 * Tests the step that turns the texts of text_score() calls into vector parameters by way of an
 * embedding model. A scripted model answers what each test sets and logs its calls, so results and
 * the call order ready, embed, close can both be compared. Most tests call
 * `embed_text_score_inputs` directly with (parameter, text) pairs; the last goes through
 * `execute_read`. The bound parameters come back as a new set, and the caller's own set must stay
 * as it was.
 */
#include "engine/graph/cypher/binder/text_embedder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/optimizer/people_graph.h"

namespace tarnel::engine::cypher {
namespace text_embedder_tests {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Vectors = std::vector<std::vector<float>>;

// A model whose answers a test sets, recording every call it receives.
class ScriptedEmbedder : public TextEmbedder {
 public:
  Result<void, std::string> ready() override {
    // Logged before the scripted failure is returned, so a refused call still appears in `calls`.
    calls.push_back("ready");
    if (ready_error) return std::unexpected(*ready_error);
    return {};
  }
  Result<Vectors, std::string> embed(const std::vector<std::string>& texts) override {
    calls.push_back("embed");
    seen.push_back(texts);
    if (embed_error) return std::unexpected(*embed_error);
    // The answer does not depend on `texts`, which is how a test produces two or four vectors for
    // three texts.
    return vectors;
  }
  void close() override { calls.push_back("close"); }

  // Left empty, this and `embed_error` let their calls succeed.
  std::optional<std::string> ready_error;
  std::optional<std::string> embed_error;
  Vectors vectors;
  std::vector<std::string> calls;
  // One entry per `embed` call, so texts sent in separate batches would show up as separate
  // entries.
  std::vector<std::vector<std::string>> seen;
};

std::string message_of(const EngineError& error) {
  const auto* execution = error.as<EngineError::CypherExecution>();
  // An error of another kind yields its full formatted text, so the comparison fails with
  // something readable instead of reading through a null pointer.
  return execution != nullptr ? execution->message : fmt_engine_error(error);
}

// A list of floats as "[a, b]" in shortest texts; any other value in its display text.
std::string text_of(const Value& value) {
  if (value.kind() != ValueKind::List) return format_value(value, "%Y-%m-%d");
  // Elements are joined without brackets first, so an empty list ends up as "[]".
  std::string out;
  for (const Value& e : value.as_list()) {
    out += (out.empty() ? "" : ", ") + (e.kind() == ValueKind::Float64
                                            ? shortest_float_text(e.as_float64())
                                            : format_value(e, "%Y-%m-%d"));
  }
  return "[" + out + "]";
}

// The parameters as "name=value" in name order.
std::string show(const QueryParams& params) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : params) entries.push_back(name + "=" + text_of(value));
  // Sorting makes the text independent of the order in which the parameters are iterated.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& e : entries) out += (out.empty() ? "" : " ") + e;
  return out;
}

TEST(EmbedTextScoreInputs, CallsTheModelInOrderAndReportsItsFailures) {
  struct Case {
    std::string name;
    std::optional<std::string> ready_error;
    std::optional<std::string> embed_error;
    Vectors vectors;
    std::vector<std::string> calls;
    std::string expected;  // the parameters, or "error: " and the message
  };
  const Pairs pairs = {{"__ts_0", "graph databases"}, {"__ts_1", "search"}, {"__ts_2", "x"}};
  // The lengths differ on purpose, one of them zero: vectors are matched to texts by count, not by
  // dimension.
  const Vectors three = {{0.5f}, {1.5f, -2.0f}, {}};
  const std::vector<Case> cases = {
      {"three vectors bind three parameters",
       std::nullopt,
       std::nullopt,
       three,
       {"ready", "embed", "close"},
       "__ts_0=[0.5] __ts_1=[1.5, -2] __ts_2=[] keep=1"},
      {"the model's readiness failure stops before embedding",
       "model not loaded",
       std::nullopt,
       three,
       {"ready"},
       "error: model not loaded"},
      {"the closing call follows a failed embedding",
       std::nullopt,
       "out of memory",
       three,
       {"ready", "embed", "close"},
       "error: out of memory"},
      {"two vectors for three texts",
       std::nullopt,
       std::nullopt,
       {{0.5f}, {1.5f}},
       {"ready", "embed", "close"},
       "error: text_score: model.embed() returned 2 vectors for 3 texts"},
      {"four vectors for three texts",
       std::nullopt,
       std::nullopt,
       {{0.5f}, {1.5f}, {2.5f}, {3.5f}},
       {"ready", "embed", "close"},
       "error: text_score: model.embed() returned 4 vectors for 3 texts"},
  };
  QueryParams params;
  // An unrelated parameter that must survive in the bound set and remain the only one in the
  // caller's set.
  params.emplace("keep", Value::int64(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case keeps the call log from carrying over.
    auto model = std::make_shared<ScriptedEmbedder>();
    model->ready_error = c.ready_error;
    model->embed_error = c.embed_error;
    model->vectors = c.vectors;
    auto bound = embed_text_score_inputs(model, params, pairs);
    // Success and failure are both reduced to one string, so an unexpected error appears in the
    // mismatch itself.
    EXPECT_EQ(bound ? show(*bound) : "error: " + message_of(bound.error()), c.expected);
    EXPECT_EQ(model->calls, c.calls);
    // A readiness failure logs one call and never reaches `embed`, so `seen` is empty there.
    if (c.calls.size() > 1) {
      // All texts go to the model in one batch, in the order of the pairs.
      EXPECT_EQ(model->seen,
                (std::vector<std::vector<std::string>>{{"graph databases", "search", "x"}}));
    }
    // Compared after failed cases as well as successful ones.
    EXPECT_EQ(show(params), "keep=1");
  }
}

TEST(EmbedTextScoreInputs, WithoutAModelRefusesBeforeAnyCall) {
  // With no model there is no call log to compare; the refusal text is the whole outcome.
  auto refused = embed_text_score_inputs(nullptr, {}, {{"__ts_0", "graph databases"}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(message_of(refused.error()),
            "text_score() requires a registered embedding model. Call g.set_embedder(model) first "
            "(Python) or pass an embedder via ExecuteOptions::embedder (downstream Rust "
            "consumers).");
}

TEST(EmbedTextScoreInputs, ReplacesAParameterOfTheSameNameAndWidensComponents) {
  auto model = std::make_shared<ScriptedEmbedder>();
  // 0.1 has no exact binary form. Widened from float it is about 0.10000000149, while reading
  // "0.1" as a double gives a different number, so this component tells the two conversions apart.
  model->vectors = {{0.1f}};
  QueryParams params;
  params.emplace("__ts_0", Value::string("stale"));
  auto bound = embed_text_score_inputs(model, params, {{"__ts_0", "q"}});
  ASSERT_TRUE(bound.has_value()) << message_of(bound.error());
  const Value& vector = bound->at("__ts_0");
  ASSERT_EQ(vector.kind(), ValueKind::List);
  ASSERT_EQ(vector.as_list().size(), 1u);
  // The f32 component widened exactly, not re-read from its decimal text.
  EXPECT_EQ(vector.as_list()[0].as_float64(), static_cast<double>(0.1f));
  // The bound set got the vector under this name, yet the caller's set still holds its old string.
  EXPECT_EQ(text_of(params.at("__ts_0")), "\"stale\"");
}

// Through the read entry: a failing model fails the query before it runs, closing the model all
// the same, and a query with no text_score() text never calls the model.
TEST(EmbedTextScoreInputs, ReadEntryFailsWithTheModelsTextAndCallsNothingWithoutTexts) {
  const DirGraph& graph = testing::unlocked_people();
  auto model = std::make_shared<ScriptedEmbedder>();
  model->embed_error = "embedding service unavailable";
  ExecuteOptions options;
  options.embedder = model;
  auto failed = execute_read(
      graph, "MATCH (n:Person) RETURN text_score(n, 'bio', 'graph databases') AS s", options);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(message_of(failed.error()), "embedding service unavailable");
  // `close` is logged even though `embed` failed, the same order as in the direct calls above.
  EXPECT_EQ(model->calls, (std::vector<std::string>{"ready", "embed", "close"}));

  auto plain = std::make_shared<ScriptedEmbedder>();
  options.embedder = plain;
  auto ran = execute_read(graph, "MATCH (n:Person) RETURN count(n) AS c", options);
  ASSERT_TRUE(ran.has_value()) << message_of(ran.error());
  // Registering a model is not enough to trigger a call: even `ready` is left out when the query
  // has no text to embed.
  EXPECT_TRUE(plain->calls.empty());
}

}  // namespace
}  // namespace text_embedder_tests
}  // namespace tarnel::engine::cypher
